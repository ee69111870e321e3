// Building block for the loop's own waits (sleep, locks, queues, pool jobs): one suspended task.
// Used inside nucleo; other code should not need it.
//
//   detalhe::Registrar registrar = [&](const std::shared_ptr<detalhe::Espera>& w) {
//     fila_.push_back(w);                       // keep the waiter where the wake-up finds it
//     w->ao_cancelar = [this, w] { tirar(w); }; // the task was cancelled while waiting
//   };
//   co_await detalhe::suspender(std::move(registrar));
//   ... later, on the loop:  w->concluir();     // the task resumes (scheduled, not inline)
#pragma once
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace nucleo::detalhe {

class Espera : public std::enable_shared_from_this<Espera> {
 public:
  Espera();
  ~Espera();
  Espera(const Espera&) = delete;
  Espera& operator=(const Espera&) = delete;

  // True once concluded or cancelled.
  bool feita() const { return feita_; }
  // On the loop's thread: the waiting task will resume normally. Does nothing when already done.
  void concluir();
  // From any thread: concluir() on the waiting task's executor.
  void concluir_de_qualquer_thread();

  // Called on the loop's thread when the task is cancelled while it waits, before it resumes
  // with the cancellation; it must unregister the waiter.
  std::function<void()> ao_cancelar;

  struct Impl;
  std::unique_ptr<Impl> impl_;

  void cancelar();

 private:
  bool feita_ = false;
};

using Registrar = std::function<void(const std::shared_ptr<Espera>&)>;

// Suspends the running task; `registrar` is called at once with the waiter. A cancellation of
// the task that was waiting to be delivered is delivered here instead (before registering).
boost::asio::awaitable<void> suspender(Registrar registrar);

}  // namespace nucleo::detalhe

namespace nucleo::detalhe {
// True once (and clears it) when the running task has a cancellation waiting to be delivered.
bool consumir_cancelamento_pendente();
}  // namespace nucleo::detalhe
