// Every command line the program writes itself (guards, the chunk marker, the block request's
// fills, announcements, the stronghold measure, the kits) reaches a Bedrock game as a step it can
// take: none of them is a line the translator finds incomplete or badly written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/jogo/preenchimento.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "programa/modos/kits/kits_logica.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace KL = programa::kits_logica;

const std::string JOGADOR = "Streamer01";

const programa::drops_logica::Catalogo& itens() {
  static const auto c =
      programa::drops_logica::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return *c;
}

// The default settings and the variants that change what the builders write.
std::vector<json> configuracoes() {
  json base = programa::DEFAULT_CONFIG();
  base["jogador"] = JOGADOR;
  std::vector<json> r{base};
  json c = base;
  c["chunk_inteira"] = false;
  c["ate_a_bedrock"] = true;
  c["bloquear_end"] = true;
  c["stronghold_ao_vivo"] = true;
  c["zonas_protegidas"] = json::array({json{{"nome", "casa"}, {"x", 10}, {"z", -20}, {"raio", 30}}});
  r.push_back(c);
  c["modo_blocos"] = "camada";
  c["modo_area"] = "centro";
  c["altura_acima"] = 5;
  r.push_back(c);
  return r;
}

std::vector<std::string> linhas_do_programa() {
  std::vector<std::string> l;
  const auto somar = [&l](const std::vector<std::string>& v) { l.insert(l.end(), v.begin(), v.end()); };
  const std::string marcador = principal::seletor_marcador(principal::tag_marcador(7, "abc"));
  for (const json& cfg : configuracoes()) {
    SCOPED_TRACE(cfg.dump());
    somar(principal::build_fill_commands(cfg, "stone"));
    somar(principal::build_fill_commands(cfg, "oak_log", {"water", "ochre_froglight"}, true));
    somar(principal::build_fill_commands(cfg, "stone", {}, false, marcador, true));
    somar(principal::build_marker_commands(cfg));
    somar(principal::build_marker_commands_fast(cfg, 7, "abc").first);
    somar(principal::build_marker_clamp_commands(marcador));
    somar(principal::sh_comandos_atualizar(cfg));
    l.push_back(principal::guarded(cfg, "say oi"));
    l.push_back(principal::guard_prefix(cfg, {"nether", "end"}) + "fill ~ ~ ~ ~1 ~1 ~1 stone");
    const principal::Anuncio a = principal::build_announce_commands(cfg, "Bia \"a\" §1", "Pedra");
    for (const auto& etapa : a.stages) somar(etapa);
    somar(a.rest);
    for (const auto& modo : KL::MODOS) somar(KL::comandos_kit(KL::kit_do_modo(cfg, modo, &itens()), JOGADOR, true));
  }
  for (const auto& kit : KL::presets()) somar(KL::comandos_kit(kit, JOGADOR, true));
  l.push_back(KL::comando_liberar_kit(JOGADOR));
  return l;
}

TEST(LinhasNoBedrock, TodaLinhaDoProgramaViraUmPassoLegivel) {
  const auto linhas = linhas_do_programa();
  ASSERT_GT(linhas.size(), 500u);
  std::map<std::string, int> tipos;
  for (const auto& linha : linhas) {
    const auto passos = programa::bedrock::traduzir(linha, JOGADOR);
    ASSERT_EQ(passos.size(), 1u) << linha;
    EXPECT_NE(passos[0].motivo, "linha incompleta ou mal escrita") << linha;
    ++tipos[passos[0].tipo];
  }
  // The fills become chunk orders and the kits add-on orders: the Bedrock road is really taken.
  EXPECT_GT(tipos["addon"], 100);
  EXPECT_GT(tipos["cmd"], 10);
}

}  // namespace
