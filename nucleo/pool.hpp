// The worker pool for blocking work (game commands, HTTP calls).
//
//   int n = co_await nucleo::in_pool(contar_linhas, caminho);   // inside a task on the loop
//
// in_pool copies the function and its arguments, runs the call on MC_POOL (at most 32 threads
// "mc_0".."mc_31", made only when work finds no idle thread, each ending after 30 s without work;
// jobs wait in arrival order) and gives back its value, or rethrows its failure, in the task.
// Cancelling the task drops a call that has not started; one already running finishes on its
// worker and its result is discarded.
// The call sees no task-local values; pass them on purpose when needed:
//   co_await nucleo::in_pool(nucleo::com_contexto(nucleo::copiar_contexto(), fazer));
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "nucleo/resultado.hpp"
#include "nucleo/tarefas.hpp"

namespace nucleo {

class PoolTrabalho {
 public:
  using Id = std::uint64_t;
  // A thread is made when a job finds none idle, and ends once it waited `ocioso` for work: a
  // program at rest keeps no thread for work that comes now and then.
  explicit PoolTrabalho(std::size_t maximo = 32, std::string prefixo = "mc",
                        std::chrono::duration<double> ocioso = std::chrono::seconds(30));
  // Stops the threads after the jobs already taken (the program never closes MC_POOL).
  ~PoolTrabalho();
  PoolTrabalho(const PoolTrabalho&) = delete;
  PoolTrabalho& operator=(const PoolTrabalho&) = delete;

  // Queues `job` (thread-safe). A job that throws is reported through the thread failure hook.
  // `depois` runs on the same thread once the job and its captures are gone and the thread counts
  // as free again (whether the job threw or not), so work sent in answer goes to this thread.
  Id enviar(std::function<void()> job, std::function<void()> depois = nullptr);
  // Withdraws a job that has not started; true when it will never run.
  bool retirar(Id id);

  std::size_t threads() const;
  // Threads running a job or its `depois`: until `depois` has handed the answer on, the pool is
  // not idle to whoever waits for it to be.
  std::size_t ocupadas() const;
  std::size_t na_fila() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The program's pool (made at the first use, never destroyed).
PoolTrabalho& MC_POOL();

namespace detalhe {
awaitable<void> no_pool(PoolTrabalho& pool, std::function<void()> job);


}  // namespace detalhe

namespace detalhe {
template <class R>
awaitable<R> esperar_pool(PoolTrabalho& pool, std::shared_ptr<Resultado<R>> r, std::function<void()> job) {
  co_await no_pool(pool, std::move(job));
  if constexpr (std::is_void_v<R>) {
    r->entregar();
  } else {
    co_return r->entregar();
  }
}
}  // namespace detalhe

// Runs f(args...) on `pool` and returns its value in the awaiting task.
// (Not a coroutine itself: everything is built before the wait, so nothing lives in a
// temporary across the suspension.)
template <class F, class... A>
auto in_pool_em(PoolTrabalho& pool, F f, A... args) -> awaitable<std::invoke_result_t<F&, A&...>> {
  using R = std::invoke_result_t<F&, A&...>;
  auto r = std::make_shared<detalhe::Resultado<R>>();
  auto chamada = std::make_shared<std::function<R()>>(
      [f = std::move(f), ... args = std::move(args)]() mutable -> R { return std::invoke(f, args...); });
  std::function<void()> job = [r, chamada] { r->chamar(*chamada); };
  return detalhe::esperar_pool<R>(pool, std::move(r), std::move(job));
}

// Runs f(args...) on MC_POOL.
template <class F, class... A>
auto in_pool(F f, A... args) -> awaitable<std::invoke_result_t<F&, A&...>> {
  return in_pool_em(MC_POOL(), std::move(f), std::move(args)...);
}

}  // namespace nucleo
