// Tasks of the loop: coroutines (boost::asio::awaitable) started with nucleo::spawn.
//
//   nucleo::awaitable<void> trabalho() { co_await nucleo::dormir(1.5); }
//   nucleo::Tarefa t = nucleo::spawn(trabalho());   // on the loop's thread; kept in a task set
//   t.cancelar();                                   // delivered at its current or next wait
//   co_await t.esperar();                           // its end (rethrows its failure)
//   co_await nucleo::reunir(std::move(lista));      // several at once, each a child task
//   int v = co_await nucleo::com_prazo(calcular(), 8.0);   // nucleo::TempoEsgotado after 8 s
//
// A task starts with a copy of its creator's task-local values (nucleo/contexto.hpp).
//
// Cancellation arrives as boost::system::system_error with boost::asio::error::operation_aborted
// at the wait the task is in (or, if it is running, at its next wait), once per request. After it
// the task may await its clean-up normally, then let the cancellation go on:
//   std::exception_ptr falha;
//   try { co_await usar_jaula(); } catch (...) { falha = std::current_exception(); }
//   co_await soltar_jaula();                        // runs also when cancelled
//   if (falha) std::rethrow_exception(falha);
// Do not co_await inside a catch block (the language forbids it).
//
// GCC 12 destroys some temporaries of a co_await expression twice. Never put a lambda that
// captures by value, or any other temporary with a destructor, inside a co_await expression:
// name it first.
//   auto job = [r] { ... };  co_await nucleo::in_pool(std::move(job));      // right
//   co_await nucleo::in_pool([r] { ... });                                   // may corrupt r
//
// Everything here runs on the loop's thread. Tests drive a loop with nucleo::rodar_ate(laco, aw).
#pragma once
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "nucleo/laco.hpp"
#include "nucleo/threads.hpp"

namespace nucleo {

template <class T = void>
using awaitable = boost::asio::awaitable<T>;

class Tarefa;
class ConjuntoTarefas;

namespace detalhe {
struct EstadoTarefa;
const std::shared_ptr<EstadoTarefa>& estado_de(const Tarefa& t);
// How many task records exist (tests: every record is freed once its task has ended and nobody
// holds a handle to it).
std::size_t tarefas_vivas();
}  // namespace detalhe

// Handle of one task (cheap to copy).
class Tarefa {
 public:
  Tarefa() = default;
  // Asks the task to stop (no effect on an ended task).
  void cancelar() const;
  bool terminou() const;
  bool cancelamento_pedido() const;
  // The failure it ended with (nullptr: none, or still running).
  std::exception_ptr falha() const;
  const std::string& nome() const;
  // Waits for its end; rethrows its failure (cancellation included). Cancelling the waiter does not
  // cancel the task.
  awaitable<void> esperar() const;
  // Waits for its end, whatever the outcome.
  awaitable<void> aguardar_fim() const;
  bool valida() const { return static_cast<bool>(e_); }

 private:
  friend Tarefa spawn(awaitable<void>, ConjuntoTarefas*, std::string);
  friend class ConjuntoTarefas;
  friend const std::shared_ptr<detalhe::EstadoTarefa>& detalhe::estado_de(const Tarefa& t);
  explicit Tarefa(std::shared_ptr<detalhe::EstadoTarefa> e) : e_(std::move(e)) {}
  std::shared_ptr<detalhe::EstadoTarefa> e_;
};

// The tasks that are still running, kept until each ends.
class ConjuntoTarefas {
 public:
  ConjuntoTarefas();
  ~ConjuntoTarefas();
  ConjuntoTarefas(const ConjuntoTarefas&) = delete;
  ConjuntoTarefas& operator=(const ConjuntoTarefas&) = delete;
  std::size_t tamanho() const;
  std::vector<Tarefa> tarefas() const;
  void cancelar_todas() const;

 private:
  friend Tarefa spawn(awaitable<void>, ConjuntoTarefas*, std::string);
  friend struct detalhe::EstadoTarefa;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program's set of short tasks (spawn's default).
ConjuntoTarefas& TAREFAS();

// Starts `aw` as a task on the loop of the calling thread (fails with std::logic_error outside a
// running loop), kept in `conjunto` (default: TAREFAS()) until it ends. It first runs on a later
// turn of the loop. A failure nobody awaits is reported through the task failure hook, called
// inside the catch handler with the place "tarefa '<nome>'" (default: a line on standard error);
// an exit request nobody awaits is thrown out of the loop's run (Laco::rodar), towards main.
Tarefa spawn(awaitable<void> aw, ConjuntoTarefas* conjunto = nullptr, std::string nome = {});

// The failure hook of tasks nobody awaits (unplugged: a line on standard error).
inline Gancho<void(std::string_view onde)> relato_tarefa{"relato_tarefa", "nucleo", relatar_no_erro_padrao};

// Sleeps `segundos` on the program's clock (0 or less: just lets the other tasks run).
awaitable<void> dormir(double segundos);

// True when `e` is a cancellation (system_error with operation_aborted).
bool e_cancelamento(const std::exception_ptr& e);
// True inside a task that was asked to stop.
bool tarefa_cancelada();
// Delivers a cancellation asked while the task was running, if any (for long loops of foreign waits).
awaitable<void> ponto_de_cancelamento();

// Runs every item as a child task and waits for all of them. The first failure (in list order) is
// rethrown after all have ended. Cancelling the caller cancels every child and waits for them.
awaitable<void> reunir(std::vector<awaitable<void>> itens);

namespace detalhe {
awaitable<void> com_prazo_bruto(awaitable<void> aw, double segundos);
}

// Runs `aw` as a child task; after `segundos` it is cancelled, waited for, and TempoEsgotado is thrown.
template <class T>
awaitable<T> com_prazo(awaitable<T> aw, double segundos) {
  if constexpr (std::is_void_v<T>) {
    co_await detalhe::com_prazo_bruto(std::move(aw), segundos);
  } else {
    auto r = std::make_shared<std::optional<T>>();
    awaitable<void> guardar = [](awaitable<T> a, std::shared_ptr<std::optional<T>> r) -> awaitable<void> {
      r->emplace(co_await std::move(a));
    }(std::move(aw), r);
    co_await detalhe::com_prazo_bruto(std::move(guardar), segundos);
    co_return std::move(**r);
  }
}

namespace detalhe {
void rodar_ate_bruto(Laco& laco, awaitable<void> aw);
}

// Runs the loop on the calling thread until `aw`, started as a task, ends; returns its value or
// rethrows its failure (tests and the top of main).
template <class T>
T rodar_ate(Laco& laco, awaitable<T> aw) {
  if constexpr (std::is_void_v<T>) {
    detalhe::rodar_ate_bruto(laco, std::move(aw));
  } else {
    std::optional<T> r;
    detalhe::rodar_ate_bruto(laco, [](awaitable<T> a, std::optional<T>* r) -> awaitable<void> {
      r->emplace(co_await std::move(a));
    }(std::move(aw), &r));
    return std::move(*r);
  }
}

}  // namespace nucleo
