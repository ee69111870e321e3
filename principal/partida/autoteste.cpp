#include "principal/partida/autoteste.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <typeinfo>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/motivo.hpp"
#include "principal/acoes_editor/ganchos_acoes_editor.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "programa/bedrock/ponte/bedrock_addon.hpp"
#include "programa/modos/aleatorio/aleatorio_logica.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace principal {
namespace {

using json = nlohmann::ordered_json;

}  // namespace

PecasAutoteste pecas_autoteste() {
  PecasAutoteste r;
  r.dicionario = [](const json& cfg) {
    Dicionario d = build_dictionary(cfg);
    return std::pair<std::size_t, bool>{d.mapping.size(), d.names.contem("stone")};
  };
  r.catalogos = [] {
    namespace DL = programa::drops_logica;
    namespace AL = programa::aleatorio_logica;
    std::vector<std::string> p;
    if (DL::entender("64 diamante", *DL::carregar_catalogo()).item != std::optional<std::string>("diamond"))
      p.push_back("o catálogo de itens não entendeu '64 diamante'");
    if (DL::carregar_blocos().empty()) p.push_back("blocos_mc.json vazio ou ausente");
    if (AL::entender("zumbi", *AL::carregar_mobs()) != std::optional<std::string>("zombie"))
      p.push_back("o catálogo de mobs não entendeu 'zumbi'");
    if (AL::carregar_loot().first.empty()) p.push_back("loot_mc.json vazio ou ausente");
    return p;
  };
  r.tradutor = [](const std::string& linha, const std::string& nick) {
    const auto passos = traduzir(linha, nick);
    return passos.empty() ? std::string() : passos.front().linha;
  };
  r.addon_bedrock = [] { return programa::bedrock_addon::conferir(); };
  return r;
}

json config_autoteste() {
  json cfg = nucleo::ler_json(nucleo::dumps(programa::DEFAULT_CONFIG(), nucleo::ESTILO_COMPACTO));
  cfg["jogador"] = "AutoTeste";
  return cfg;
}

std::string linha_autoteste(const std::vector<std::string>& problemas) {
  if (problemas.empty()) return "AUTOTESTE-OK " + std::string(nucleo::versao_programa());
  std::string linha = "AUTOTESTE-FALHOU: ";
  for (std::size_t i = 0; i < problemas.size(); ++i) {
    if (i) linha += " | ";
    linha += problemas[i];
  }
  return linha;
}

int autoteste(const std::filesystem::path& base_dir, const std::filesystem::path& dados_dir,
              const PecasAutoteste& pecas) {
  std::vector<std::string> problemas;
  try {
    json cfg = config_autoteste();
    if (pecas.dicionario.pronto()) {
      auto [formas, tem_pedra] = pecas.dicionario(cfg);
      if (formas < 100 || !tem_pedra) problemas.push_back("dicionário de blocos incompleto");
    }
    if (pecas.pedra.pronto()) {
      auto bid = pecas.pedra(cfg);
      if (!bid || *bid != "stone") problemas.push_back("o comentário 'pedra' não virou stone");
    }
    if (pecas.catalogos.pronto())
      for (auto& p : pecas.catalogos()) problemas.push_back(std::move(p));
    if (pecas.tradutor.pronto()) {
      const std::string bedrock = pecas.tradutor("give @p diamond", cfg["jogador"].get<std::string>());
      if (bedrock != "give @s diamond 1")
        problemas.push_back("o tradutor do Bedrock fez de 'give @p diamond' '" + bedrock + "'");
    }
    if (pecas.addon_bedrock.pronto())
      if (std::string p = pecas.addon_bedrock(); !p.empty()) problemas.push_back(std::move(p));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(base_dir / "painel.html", ec))
      problemas.push_back("painel.html não encontrado");
    if (pecas.ganchos.pronto())
      for (const auto& g : pecas.ganchos(cfg)) problemas.push_back("gancho não ligado: " + g);
    if (pecas.modulos.pronto()) {
      auto itens = pecas.modulos(cfg, base_dir, dados_dir);
      bool atualizacao = false;
      for (const auto& i : itens) {
        if (!i.erro.empty()) problemas.push_back("módulo " + i.id + ": " + i.erro);
        if (i.id == "atualizacao" && i.ativo) atualizacao = true;
      }
      if (!atualizacao) problemas.push_back("módulo de atualização não carregou");
      if (pecas.estado_painel.pronto()) pecas.estado_painel();
    }
  } catch (const std::exception&) {
    // The update card shows this line: the reason in words, never the failure's type.
    problemas.push_back(plataforma::motivo_atual());
  }
  std::string linha = linha_autoteste(problemas);
  std::fputs((linha + "\n").c_str(), stdout);
  std::fflush(stdout);
  const char* saida = std::getenv("QZV_AUTOTESTE_SAIDA");
  std::string caminho = saida ? nucleo::strip(saida) : std::string();
  if (!caminho.empty()) {
    try {
      std::ofstream f(std::filesystem::u8path(caminho), std::ios::binary | std::ios::trunc);
      if (f) f << linha << "\n";
    } catch (...) {
    }
  }
  return problemas.empty() ? 0 : 1;
}

}  // namespace principal
