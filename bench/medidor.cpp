// The system meter as the snapshot calls it: a cached answer (what almost every call of the panel's
// twice-a-second snapshot costs) and a fresh reading of the platform's readers (once per 2 s).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "programa/pc/medidor_sistema.hpp"

namespace {

namespace ms = programa::medidor_sistema;

void BM_MedidorEmCache(benchmark::State& st) {
  // A clock that stands still: every call after the first is served from the cache.
  ms::Medidor m({}, {}, {}, [] { return 1000.0; });
  m.ler();
  for (auto _ : st) benchmark::DoNotOptimize(ms::para_json(m.ler()));
}
BENCHMARK(BM_MedidorEmCache);

void BM_MedidorLeituraNova(benchmark::State& st) {
  ms::Medidor m;
  for (auto _ : st) benchmark::DoNotOptimize(ms::para_json(m.ler(true)));
}
BENCHMARK(BM_MedidorLeituraNova);

}  // namespace
