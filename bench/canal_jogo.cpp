// One game command through the whole runner (run_cmd: the in-flight table, the channel on the loop,
// the reply's reading, the command diary) against the fake game mod over HTTP. Reports the CPU the
// loop's thread spends per command (counter cpu_loop_us), apart from the fake's own threads.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "apoio/processo.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/diario/console_saida.hpp"
#include "principal/jogo/run_cmd.hpp"

namespace {

using Json = nlohmann::ordered_json;

double cpu_da_thread() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void comando_pelo_laco(benchmark::State& st) {
  principal::console_no_erro_padrao(true);
  pares::ModJogo mod;
  nucleo::Laco laco;
  auto cfg = std::make_shared<const Json>(Json{{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}});
  constexpr int LOTE = 200;
  double cpu = 0;
  long long n = 0;
  for (auto _ : st) {
    const double c0 = cpu_da_thread();
    const bool ok = nucleo::rodar_ate(laco, [](std::shared_ptr<const Json> cfg) -> nucleo::awaitable<bool> {
      for (int i = 0; i < LOTE; ++i) {
        auto aw = principal::run_cmd(cfg, "execute as Streamer01 at @s run setblock ~ ~-1 ~ minecraft:stone");
        if (!(co_await std::move(aw))) co_return false;
      }
      co_return true;
    }(cfg));
    cpu += cpu_da_thread() - c0;
    n += LOTE;
    if (!ok) {
      st.SkipWithError("o jogo falso não respondeu");
      return;
    }
    mod.limpar();
  }
  st.counters["cpu_loop_us"] = n ? cpu * 1e6 / static_cast<double>(n) : 0.0;
}
BENCHMARK(comando_pelo_laco)->Unit(benchmark::kMillisecond);

}  // namespace
