// The loop's crossings: a task's round trip through the worker pool, and a foreign thread's
// waiting call into the loop.
#include <benchmark/benchmark.h>

#include <thread>

#include "nucleo/laco.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/tarefas.hpp"

namespace {

nucleo::awaitable<void> ida_e_volta(benchmark::State& state, nucleo::PoolTrabalho& pool) {
  for (auto _ : state) {
    int v = co_await nucleo::in_pool_em(pool, [] { return 1; });
    benchmark::DoNotOptimize(v);
  }
}

void BM_LacoPoolLaco(benchmark::State& state) {
  nucleo::Laco laco;
  nucleo::PoolTrabalho pool;
  nucleo::rodar_ate(laco, ida_e_volta(state, pool));
}
BENCHMARK(BM_LacoPoolLaco);

void BM_NoLoopDeOutraThread(benchmark::State& state) {
  nucleo::Laco laco;
  nucleo::registrar_laco(&laco);
  std::thread dono([&] { laco.rodar(); });
  for (auto _ : state) benchmark::DoNotOptimize(nucleo::no_loop([] { return 1; }));
  laco.parar();
  dono.join();
  nucleo::registrar_laco(nullptr);
}
BENCHMARK(BM_NoLoopDeOutraThread);

void BM_PostarNoLoopDeOutraThread(benchmark::State& state) {
  nucleo::Laco laco;
  nucleo::registrar_laco(&laco);
  std::thread dono([&] { laco.rodar(); });
  long feitos = 0;
  for (auto _ : state) nucleo::postar_no_loop([&feitos] { ++feitos; });
  nucleo::no_loop([] {});  // everything posted before has run
  laco.parar();
  dono.join();
  nucleo::registrar_laco(nullptr);
  benchmark::DoNotOptimize(feitos);
}
BENCHMARK(BM_PostarNoLoopDeOutraThread);

}  // namespace
