// One socket operation that a task's cancellation ends. Beast's connect, handshake, read and write
// do not listen to the task's cancellation slot, so the slot is given a way to end the operation
// instead (closing the socket, cancelling the resolver), and the operation then ends with
// operation_aborted, whatever the closed socket reported (also when the operation had already
// finished when the cancellation came: the cancellation is never lost).
//
//   co_await nucleo::cortavel<void(boost::system::error_code, std::size_t)>(
//       fechar_socket, [&](auto h) { ws.async_read(buf, std::move(h)); });
//
// `iniciar` starts the operation with the completion handler it is given; `fechar` must not fail.
// `ajustar`, when given, sees the operation's error first and may change it (a time-out of the
// caller's own); a cancellation still wins over what it makes of it.
// Only for the few files that use sockets: it brings Asio's headers.
#pragma once
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "nucleo/contexto.hpp"

namespace nucleo {

namespace detalhe {
struct EstadoTarefa;
// True once (and clears it) when the running task has a cancellation waiting to be delivered.
bool consumir_cancelamento_pendente();

// Makes `e` the current task (its record and its task-local values) until the end of the scope.
class EscopoTarefa {
 public:
  explicit EscopoTarefa(EstadoTarefa* e);
  ~EscopoTarefa();
  EscopoTarefa(const EscopoTarefa&) = delete;
  EscopoTarefa& operator=(const EscopoTarefa&) = delete;

 private:
  EstadoTarefa* anterior_;
  EscopoContexto ctx_;
};

// The running task, when `ex` (a coroutine's executor) is that task's own; nullptr otherwise. The
// task's frame holds its record, so the record outlives the completion of any operation of it.
EstadoTarefa* tarefa_do_executor(const boost::asio::any_io_executor& ex);

struct SemAjuste {
  void operator()(boost::system::error_code&) const noexcept {}
};

// What the slot calls on a cancellation. It lives in the slot's own storage until the completion
// clears it, so the completion reads its flag there: no flag of its own to allocate and share.
template <class Fechar>
struct Corte {
  Fechar fechar;
  bool cortado = false;
  void operator()(boost::asio::cancellation_type) {
    cortado = true;
    // The slot runs in the waiting task's scope: the cancellation is taken by this operation.
    consumir_cancelamento_pendente();
    fechar();
  }
};
inline constexpr bool NUNCA_CORTADO = false;

template <class Assinatura, class Handler, class Ajustar>
struct Conclusao;

// The completion handed to Beast: it gives the task's slot back, then resumes the task. A
// cancelled operation always ends with operation_aborted. Its parameters are spelled out, so
// Beast's overloads can tell which signature it takes. It has no executor of its own: the
// operation completes on the socket's executor, without the task executor's type-erased copies,
// wrappings and hand-overs, and it resumes the task in the task's scope itself (`tarefa`); a
// coroutine that is not the running task's is handed to its own executor (`outro`).
template <class Handler, class Ajustar, class... Args>
struct Conclusao<void(boost::system::error_code, Args...), Handler, Ajustar> {
  Handler h;
  boost::asio::cancellation_slot slot;
  const bool* cortado;
  Ajustar ajustar;
  EstadoTarefa* tarefa;
  boost::asio::any_io_executor outro;

  void operator()(boost::system::error_code ec, Args... resultado) {
    const bool corte = *cortado;  // read before the slot's handler, which holds it, goes
    if (slot.is_connected()) slot.clear();
    ajustar(ec);
    if (corte) ec = boost::asio::error::operation_aborted;
    if (tarefa) {
      EscopoTarefa escopo(tarefa);
      std::move(h)(ec, std::move(resultado)...);
      return;
    }
    boost::asio::any_io_executor ex = std::move(outro);
    boost::asio::dispatch(ex, [h = std::move(h), ec, resultado...]() mutable { std::move(h)(ec, std::move(resultado)...); });
  }
};
}  // namespace detalhe

template <class Assinatura, class Fechar, class Iniciar, class Ajustar = detalhe::SemAjuste>
auto cortavel(Fechar fechar, Iniciar iniciar, Ajustar ajustar = {}) {
  namespace asio = boost::asio;
  return asio::async_initiate<const asio::use_awaitable_t<>&, Assinatura>(
      [fechar = std::move(fechar), iniciar = std::move(iniciar), ajustar = std::move(ajustar)](auto handler) mutable {
        using H = decltype(handler);
        using C = detalhe::Conclusao<Assinatura, H, Ajustar>;
        auto slot = asio::get_associated_cancellation_slot(handler);
        const bool* cortado = &detalhe::NUNCA_CORTADO;
        if (slot.is_connected()) cortado = &slot.template emplace<detalhe::Corte<Fechar>>(detalhe::Corte<Fechar>{fechar}).cortado;
        // The task's own coroutine resumes in the task's scope, even when the socket was opened by
        // another task; anything else resumes on its own executor, as a coroutine does.
        auto ex = asio::get_associated_executor(handler);
        detalhe::EstadoTarefa* tarefa = detalhe::tarefa_do_executor(ex);
        if (tarefa) ex = asio::any_io_executor();
        iniciar(C{std::move(handler), slot, cortado, std::move(ajustar), tarefa, std::move(ex)});
      },
      asio::use_awaitable);
}

}  // namespace nucleo
