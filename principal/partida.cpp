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
#include <system_error>

#include "plataforma/processos.hpp"
#include "principal/compartilhado.hpp"
#include "principal/provisorio.hpp"

namespace principal {

namespace {
// Until the folder piece is on main: the executable's folder, and QZV_PASTA_DADOS or the user's
// local data folder.
std::filesystem::path pasta_programa_provisoria() {
  std::filesystem::path exe = plataforma::executavel_atual();
  return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path garantir_pasta_dados_provisoria() {
  std::filesystem::path p;
  const char* q = std::getenv("QZV_PASTA_DADOS");
  if (q && *q) {
    p = q;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    p = std::filesystem::path(xdg) / "Vantiro";
  } else {
    const char* home = std::getenv("HOME");
    p = std::filesystem::path(home ? home : ".") / ".local" / "share" / "Vantiro";
  }
  std::filesystem::create_directories(p);
  return std::filesystem::absolute(p);
}
}  // namespace

void partida(const std::vector<std::string>& args) {
  plataforma::garantir_saidas_padrao();
  std::filesystem::path propria = pasta_programa_provisoria();
  // Module caches of an earlier layout are stale after an update.
  for (auto pasta : {propria, propria / "programa", propria / "modulos"}) {
    std::error_code ec;
    std::filesystem::remove_all(pasta / "__pycache__", ec);
  }
  const char* recusado = std::getenv("LUMASTREX_ADMIN_RECUSADO");
  ADMIN.recusado = recusado && std::string_view(recusado) == "1";
  std::filesystem::path base, dados;
  try {
    base = pasta_programa_provisoria();
    dados = garantir_pasta_dados_provisoria();
  } catch (...) {
    base = dados = propria;
  }
  definir_pastas(base, dados);
  DEBUG = tem_opcao(args, "--debug");
  _COMPILADO = true;  // the program only ever runs as the built executable
  PROGRAMA_VERSAO = programa_versao(_COMPILADO);
  LIVE_T0 = provisorio::agora();
  const char* fundo = std::getenv("LUMASTREX_FUNDO");
  SEM_JANELA = (fundo && std::string_view(fundo) == "1") || !plataforma::entrada_interativa();
  PN.reset_ref = LIVE_T0;
}

}  // namespace principal
