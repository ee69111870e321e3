// The command builders on the path of every block request, and the correction every command
// passes through before it is sent.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/corrige_dano.hpp"
#include "principal/jogo/preenchimento.hpp"

namespace {

using json = nlohmann::ordered_json;

json padrao() {
  return json::parse(R"({
    "jogador": "Streamer01", "bloquear_end": true, "stronghold_ao_vivo": true,
    "raio_stronghold": 128, "zonas_protegidas": [{"nome": "base", "x": 100, "z": -200, "raio": 50}],
    "profundidade_abaixo": 24, "modo_blocos": "relevo", "altura_relevo_acima": 200,
    "filtros_relevo": ["#minecraft:mineable/pickaxe", "#minecraft:mineable/shovel",
      "#minecraft:mineable/axe", "#minecraft:mineable/hoe", "#minecraft:wool", "minecraft:water",
      "minecraft:lava"],
    "filtros_relevo_extra": ["#minecraft:impermeable", "#minecraft:candles", "minecraft:cobweb",
      "minecraft:slime_block", "minecraft:honey_block", "minecraft:glowstone",
      "minecraft:sea_lantern", "minecraft:redstone_lamp", "minecraft:powder_snow",
      "minecraft:wither_skeleton_skull"],
    "modo_area": "chunk", "altura_acima": 0, "chunk_inteira": true, "ate_a_bedrock": true,
    "avisar_na_tela": true, "tipo_aviso": "titulo", "descricao_tambem_na_barra": true,
    "aviso_no_chat": true, "som": "minecraft:entity.experience_orb.pickup",
    "segundos_titulo_bloco": 5})");
}

// Defaults: the whole chunk, 7 bands x 17 filters.
void ChunkInteira(benchmark::State& st) {
  const json cfg = padrao();
  for (auto _ : st) benchmark::DoNotOptimize(principal::build_fill_commands(cfg, "stone", {"mud"}));
}
BENCHMARK(ChunkInteira);

// Slices at the marker plus the deep fills.
void FatiasEFundo(benchmark::State& st) {
  json cfg = padrao();
  cfg["chunk_inteira"] = false;
  for (auto _ : st)
    benchmark::DoNotOptimize(principal::build_fill_commands(cfg, "stone", {}, false,
                                                            std::string("@e[type=minecraft:marker,tag=tfq1n1,limit=1]")));
}
BENCHMARK(FatiasEFundo);

void Anuncio(benchmark::State& st) {
  const json cfg = padrao();
  for (auto _ : st)
    benchmark::DoNotOptimize(principal::build_announce_commands(cfg, "gamer_77 \xF0\x9F\x98\x80", "T\xC3\xA1" "buas de carvalho"));
}
BENCHMARK(Anuncio);

void CorrigeDano(benchmark::State& st) {
  const std::string sem = "execute as Streamer01 at @s run fill ~ ~-24 ~ ~15 ~15 ~15 minecraft:stone replace #minecraft:mineable/pickaxe";
  const std::string com = "execute at @p run damage @e[type=minecraft:zombie,sort=nearest] 6";
  for (auto _ : st) {
    benchmark::DoNotOptimize(principal::corrige_dano(sem));
    benchmark::DoNotOptimize(principal::corrige_dano(com));
  }
}
BENCHMARK(CorrigeDano);

}  // namespace
