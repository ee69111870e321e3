// The Java-to-Bedrock translator on the lines a Bedrock live sends: the actions of the golden
// table (every kind of command an actions file holds), a block request's fills at the chunk
// marker, and the kits' lines. Goal: under 20 µs a line; the median and the 99th percentile per
// line are reported, in wall and processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nucleo/json.hpp"
#include "principal/jogo/preenchimento.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "programa/modos/kits/kits_logica.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path FONTES = VANTIRO_BENCH_FONTES;
const std::string JOGADOR = "Streamer01";

std::vector<std::string> acoes() {
  std::ifstream f(FONTES / "tests/fixtures/tradutor_bedrock/tabela.json");
  const auto t = nucleo::ler_json(std::string(std::istreambuf_iterator<char>(f), {}));
  std::vector<std::string> r;
  for (const auto& l : t["linhas"]) r.push_back(l["java"].get<std::string>());
  return r;
}

std::vector<std::string> preenchimentos() {
  auto cfg = programa::DEFAULT_CONFIG();
  cfg["jogador"] = JOGADOR;
  auto r = principal::build_fill_commands(cfg, "stone");
  cfg["chunk_inteira"] = false;
  for (auto& l : principal::build_fill_commands(cfg, "oak_log", {"water"})) r.push_back(std::move(l));
  return r;
}

std::vector<std::string> kits() {
  namespace KL = programa::kits_logica;
  static const auto cat = programa::drops_logica::ler_catalogo(FONTES / "dados/programa/itens_mc.json");
  std::vector<std::string> r;
  for (const auto& kit : KL::presets())
    for (auto& l : KL::comandos_kit(KL::limpar_kit(kit, cat.get()), JOGADOR, true)) r.push_back(std::move(l));
  return r;
}

void traduzir_linhas(benchmark::State& state, std::vector<std::string> (*fonte)()) {
  const auto linhas = fonte();
  (void)programa::bedrock::traduzir(linhas.front(), JOGADOR);  // patterns compiled on first use
  std::vector<double> us, cpu_us;
  for (auto _ : state) {
    us.clear();
    cpu_us.clear();
    for (const auto& l : linhas) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::clock_t c0 = std::clock();
      benchmark::DoNotOptimize(programa::bedrock::traduzir(l, JOGADOR));
      cpu_us.push_back(1e6 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  std::sort(cpu_us.begin(), cpu_us.end());
  state.counters["linhas"] = static_cast<double>(linhas.size());
  state.counters["mediana_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["cpu_mediana_us"] = cpu_us[cpu_us.size() / 2];
  state.counters["cpu_p99_us"] = cpu_us[cpu_us.size() * 99 / 100];
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(linhas.size()));
}

}  // namespace

BENCHMARK_CAPTURE(traduzir_linhas, acoes, acoes)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(traduzir_linhas, preenchimentos, preenchimentos)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(traduzir_linhas, kits, kits)->Unit(benchmark::kMillisecond)->Iterations(5);
