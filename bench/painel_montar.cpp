// One build of the panel snapshot with every list at its bound (150 events, 200 block events, 80
// errors, 40 console lines, a long queue and both celebration queues), bytes included: the work
// the loop does when a watching panel asks for a snapshot (at most twice a second), with the lists
// changing before each build and standing still.
#include <benchmark/benchmark.h>

#include <string>

#include "apoio_foto.hpp"
#include "principal/config/config.hpp"
#include "principal/partida/dados_live_programa.hpp"

namespace {

// `programa`: with the program's own sources of the other parts (the PC meter, the modules, the
// windows, the actions file, the phone, the companion-program search) on its shipped settings.
// `mudando`: a new event before each build, as on a busy live; without it the lists stand still,
// as at rest with the page open.
void BM_PainelMontar(benchmark::State& st, bool programa, bool mudando, bool filas = true) {
  bench::RodadaCheia r;
  principal::State& s = *r.s;
  if (!filas) r.esvaziar_filas();
  if (programa) principal::CFG().trocar(programa::DEFAULT_CONFIG());
  const principal::FontesFoto fx = programa ? principal::fontes_da_foto() : principal::FontesFoto{};
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : st) {
    if (mudando) principal::painel_evento("presente", std::nullopt, nlohmann::ordered_json{{"nick", "V" + std::to_string(++n)}});
    std::string f = principal::painel_montar_bytes(s, fx);
    bytes = f.size();
    benchmark::DoNotOptimize(f);
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_PainelMontar, listas_mudando, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PainelMontar, listas_paradas, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PainelMontar, programa_mudando, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PainelMontar, programa_parado, true, false)->Unit(benchmark::kMicrosecond);
// At rest after a live: the lists full, the request and celebration queues empty.
BENCHMARK_CAPTURE(BM_PainelMontar, programa_em_repouso, true, false, false)->Unit(benchmark::kMicrosecond);

}  // namespace
