#include "principal/partida.hpp"

#include <algorithm>

#include "nucleo/versao.hpp"

namespace principal {

bool tem_opcao(const std::vector<std::string>& args, std::string_view opcao) {
  return std::find(args.begin(), args.end(), opcao) != args.end();
}

void definir_pastas(const std::filesystem::path& base, const std::filesystem::path& dados) {
  BASE_DIR = base;
  DADOS_DIR = dados;
  BUNDLED_NAMES_PATH = base / "blocos_pt_br_1.20.1.json";
  CONFIG_PATH = dados / "config.json";
  CREDITS_PATH = dados / "creditos.json";
  ACCEPTED_PATH = dados / "blocos_aceitos.txt";
  FOLLOWERS_PATH = dados / "seguidores.txt";
  EXTRAS_PATH = dados / "chao_especial.txt";
  ACOES_PATH = dados / "acoes_presentes.txt";
  ACOES_BEDROCK_PATH = dados / "acoes_presentes_bedrock.txt";
  LOG_PATH = dados / "registro.txt";
  REGISTROS_DIR = dados / "registros";
  PROBLEMAS_PATH = dados / "registro-PROBLEMAS.txt";
  RELATORIO_PATH = dados / "relatorio-da-live.md";
  PAINEL_HTML = base / "painel.html";
  LIVES_PATH = dados / "lives.json";
  HIST_PATH = dados / "historico_lives.json";
}

std::string programa_versao(bool compilado) {
  return "Vantiro " + std::string(nucleo::VERSAO_PROGRAMA) + (compilado ? " (.exe)" : "");
}

}  // namespace principal

#include <cstdlib>
#include <memory>
#include <system_error>

#include "plataforma/processo_atual.hpp"
#include "plataforma/processos.hpp"
#include "principal/compartilhado.hpp"
#include "principal/diario.hpp"
#include "principal/provisorio.hpp"
#include "programa/caixa_preta.hpp"
#include "programa/caminhos.hpp"

namespace principal {

namespace {
std::unique_ptr<programa::CaixaPreta> CAIXA;

void criar_caixa_preta() {
  CAIXA = std::make_unique<programa::CaixaPreta>(DADOS_DIR, 300);
  GANCHOS.caixa_marcar = [](std::string_view tipo, const nlohmann::ordered_json& campos) {
    std::vector<programa::CaixaPreta::Campo> c;
    for (auto it = campos.begin(); it != campos.end(); ++it) c.emplace_back(it.key(), it.value());
    CAIXA->marcar(tipo, c);
  };
  GANCHOS.caixa_salvar = [] { CAIXA->salvar(); };
}
}  // namespace

void aviso_do_cofre(const std::string& msg) { diario("LIVEPIX", msg, true); }

void partida(const std::vector<std::string>& args) {
  plataforma::garantir_saidas_padrao();
  std::filesystem::path propria = plataforma::executavel_atual();
  propria = propria.empty() ? std::filesystem::current_path() : propria.parent_path();
  // Module caches of an earlier layout are stale after an update.
  for (auto pasta : {propria, propria / "programa", propria / "modulos"}) {
    std::error_code ec;
    std::filesystem::remove_all(pasta / "__pycache__", ec);
  }
  const char* recusado = std::getenv("LUMASTREX_ADMIN_RECUSADO");
  ADMIN.recusado = recusado && std::string_view(recusado) == "1";
  std::filesystem::path base, dados;
  try {
    base = programa::pasta_programa();
    dados = programa::garantir_pasta_dados();
  } catch (...) {
    base = dados = propria;
  }
  definir_pastas(base, dados);
  DEBUG = tem_opcao(args, "--debug");
  _COMPILADO = programa::compilado();
  PROGRAMA_VERSAO = programa_versao(_COMPILADO);
  LIVE_T0 = provisorio::agora();
  const char* fundo = std::getenv("LUMASTREX_FUNDO");
  SEM_JANELA = (fundo && std::string_view(fundo) == "1") || !plataforma::entrada_interativa();
  PN.reset_ref = LIVE_T0;
  criar_caixa_preta();
}

}  // namespace principal
