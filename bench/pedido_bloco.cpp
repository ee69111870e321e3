// A viewer's comment to the first fill command at the game: chat intake, the block queue, the
// worker, the announcement and the marker, with an in-process game that answers at once. Reports
// the median and the 99th percentile over 1,000 comments (counters mediana_ms and p99_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/console_saida.hpp"
#include "principal/rodada/trabalhadores.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using principal::Json;
using Relogio = std::chrono::steady_clock;

std::atomic<long long> primeira_fill{0};  // nanoseconds of the first fill of the request, 0: none yet

void comentario_ate_fill(benchmark::State& st) {
  // Standard output is the benchmark's report; the program's console lines go to standard error.
  principal::console_no_erro_padrao(true);
  // A folder of this run's own: two runs side by side never share a diary.
  apoio::PastaTemporaria temporaria;
  const std::filesystem::path pasta = temporaria.caminho();
  // The diary goes to its file in that folder, as in the real program.
  principal::definir_pastas(pasta, pasta);
  Json base = programa::DEFAULT_CONFIG();
  base["jogador"] = "Streamer01";
  base["exigir_seguir"] = false;
  base["stronghold_ao_vivo"] = false;
  base["segundos_entre_pedidos"] = 0;
  base["cooldown_por_pessoa_segundos"] = 0;
  auto cfg = std::make_shared<const Json>(base);
  auto dic = std::make_shared<principal::leitura_chat::Dicionario>();
  dic->mapping.inserir("pedra", "stone");
  dic->names.definir("stone", "Pedra");
  principal::GanchosState g;
  g.log = [](std::string_view) {};
  g.log_file = [](std::string_view) {};
  g.diario = [](std::string_view, std::string_view, bool) {};
  principal::State s([cfg] { return cfg; }, dic, principal::CaminhosRegistros::na_pasta(pasta), g);
  // The game answers on the loop itself, as the channel to the mod on this computer does.
  principal::definir_enviador_no_laco([](std::shared_ptr<const Json>, std::string cmd) -> nucleo::awaitable<std::string> {
    if (cmd.find(" run fill ") != std::string::npos) {
      long long zero = 0;
      primeira_fill.compare_exchange_strong(
          zero, std::chrono::duration_cast<std::chrono::nanoseconds>(Relogio::now().time_since_epoch()).count());
    }
    co_return std::string("OK 1");
  });

  std::vector<double> ms;
  nucleo::Laco laco;
  for (auto _ : st) {
    nucleo::rodar_ate(laco, [](principal::State* s, std::vector<double>* ms) -> nucleo::awaitable<void> {
      nucleo::Tarefa w = nucleo::spawn(principal::worker(*s));
      for (int i = 0; i < 1000; ++i) {
        primeira_fill = 0;
        auto t0 = Relogio::now();
        s->on_chat("viewer" + std::to_string(i), "Viewer " + std::to_string(i), "pedra", false, true);
        while (primeira_fill == 0 && Relogio::now() - t0 < std::chrono::seconds(5)) {
          auto d = nucleo::dormir(0);
          co_await std::move(d);
        }
        if (primeira_fill == 0) break;  // the comment was not admitted: nothing to measure
        long long t0n = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
        ms->push_back(static_cast<double>(primeira_fill - t0n) / 1e6);
        // Let the request end before the next comment.
        while (!s->queue.empty() || s->pending["viewer" + std::to_string(i)] > 0) {
          auto d = nucleo::dormir(0.001);
          co_await std::move(d);
        }
      }
      w.cancelar();
      auto fim = w.aguardar_fim();
      co_await std::move(fim);
    }(&s, &ms));
  }
  principal::definir_enviador_no_laco(nullptr);
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    st.counters["mediana_ms"] = ms[ms.size() / 2];
    st.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
}
BENCHMARK(comentario_ate_fill)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
