// The chat hot path of the item-based modes: one comment looked up in the shipped item catalogue
// by exact name, after fillers, through the plural rule, and the close-match search that every
// ordinary chat line ends in.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "programa/modos/drops/drops_logica.hpp"

namespace {

namespace DL = programa::drops_logica;

const DL::Catalogo& catalogo() {
  static const auto c = DL::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return *c;
}

void achar(benchmark::State& state, const std::string& texto) {
  const auto& cat = catalogo();
  for (auto _ : state) benchmark::DoNotOptimize(cat.achar(texto));
}

void entender(benchmark::State& state, const std::string& texto) {
  const auto& cat = catalogo();
  for (auto _ : state) benchmark::DoNotOptimize(DL::entender(texto, cat));
}

void construir(benchmark::State& state) {
  const auto regs = DL::Catalogo::registros_de_json(
      DL::ler_json_enviado(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json"));
  for (auto _ : state) benchmark::DoNotOptimize(DL::Catalogo(regs));
}

}  // namespace

BENCHMARK_CAPTURE(achar, exato, std::string("diamante"));
BENCHMARK_CAPTURE(achar, com_enchimento, std::string("quero diamante pfv kkk"));
BENCHMARK_CAPTURE(achar, plural, std::string("maçãs douradas"));
BENCHMARK_CAPTURE(achar, parecido_acha, std::string("diamnte"));
BENCHMARK_CAPTURE(achar, parecido_erra, std::string("alguém viu a live de ontem"));
BENCHMARK_CAPTURE(entender, com_numero, std::string("quero 64 diamantes pfv"));
BENCHMARK(construir)->Unit(benchmark::kMillisecond);
