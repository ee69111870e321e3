// One game command through the whole runner (run_cmd: the in-flight table, the channel on the loop,
// the reply's reading, the command diary) against the fake game mod over HTTP. Reports the CPU the
// loop's thread spends per command (counter cpu_loop_us), apart from the fake's own threads; against
// a game that keeps its connections (fecha:0) and one that closes the connection after each reply
// (fecha:1), where every command pays a connection's making and closing; one command at a time
// (juntos:1) or eight side by side as a request's fills run (juntos:8), where against the closing game
// half of them wait for a place among the new connections.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  const int juntos = static_cast<int>(st.range(1));
  pares::ModJogo mod;
  if (st.range(0) == 1)
    mod.responder_com([](const std::string&) -> std::optional<pares::Resposta> {
      pares::Resposta r = pares::ModJogo::ok();
      r.fechar_depois = true;
      return r;
    });
  nucleo::Laco laco;
  auto cfg = std::make_shared<const Json>(Json{{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}});
  constexpr int LOTE = 200;
  double cpu = 0;
  long long n = 0;
  for (auto _ : st) {
    const double c0 = cpu_da_thread();
    const bool ok = nucleo::rodar_ate(laco, [](std::shared_ptr<const Json> cfg, int juntos) -> nucleo::awaitable<bool> {
      auto seguidos = [](std::shared_ptr<const Json> cfg, int n, bool* ok) -> nucleo::awaitable<void> {
        for (int i = 0; i < n && *ok; ++i) {
          auto aw = principal::run_cmd(cfg, "execute as Streamer01 at @s run setblock ~ ~-1 ~ minecraft:stone");
          *ok = (co_await std::move(aw)).has_value();
        }
      };
      bool ok = true;
      std::vector<nucleo::Tarefa> tarefas;
      for (int j = 0; j < juntos; ++j) tarefas.push_back(nucleo::spawn(seguidos(cfg, LOTE / juntos, &ok)));
      for (auto& t : tarefas) {
        auto fim = t.esperar();
        co_await std::move(fim);
      }
      co_return ok;
    }(cfg, juntos));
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
BENCHMARK(comando_pelo_laco)->ArgNames({"fecha", "juntos"})->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond);

}  // namespace
