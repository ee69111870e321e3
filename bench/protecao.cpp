// The protection rewriting runs on every command sent while the pack is alive: a guarded floor
// fill (the common case), a setblock, and a line it leaves alone.
#include <benchmark/benchmark.h>

#include <string>

#include "modulos/protecao/reescrever.hpp"

namespace {

void rodar(benchmark::State& st, const std::string& linha) {
  for (auto _ : st) benchmark::DoNotOptimize(modulos::protecao::reescrever(linha));
}

void BM_ReescreverFillGuardado(benchmark::State& st) {
  rodar(st,
        "execute in minecraft:the_end unless entity @a[distance=0..] as Streamer01 at @s unless score #tfsh tfsh "
        "matches 1..144 unless entity @s[x=34,y=-100,z=-266,dx=132,dy=600,dz=132] run fill ~-8 ~-1 ~-8 ~7 ~-24 ~7 "
        "minecraft:oak_planks");
}
void BM_ReescreverSetblock(benchmark::State& st) { rodar(st, "setblock ~ ~-1 ~ minecraft:chest[facing=west]"); }
void BM_ReescreverOutra(benchmark::State& st) {
  rodar(st, "title Streamer01 title {\"text\":\"Pedra\",\"color\":\"gold\"}");
}

BENCHMARK(BM_ReescreverFillGuardado);
BENCHMARK(BM_ReescreverSetblock);
BENCHMARK(BM_ReescreverOutra);

}  // namespace
