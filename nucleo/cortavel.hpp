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
// Only for the few files that use sockets: it brings Asio's headers.
#pragma once
#include <memory>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/recycling_allocator.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace nucleo {

namespace detalhe {
template <class Assinatura>
struct Conclusao;

// The completion handed to Beast: it gives the task's slot back, then resumes the task. A
// cancelled operation always ends with operation_aborted. Its parameters are spelled out, so Beast's overloads
// can tell which signature it takes.
template <class... Args>
struct Conclusao<void(boost::system::error_code, Args...)> {
  template <class Handler>
  static auto fazer(Handler h, boost::asio::cancellation_slot slot, std::shared_ptr<bool> cortado) {
    return [h = std::move(h), slot, cortado = std::move(cortado)](boost::system::error_code ec,
                                                                  Args... resultado) mutable {
      if (slot.is_connected()) slot.clear();
      if (*cortado) ec = boost::asio::error::operation_aborted;
      std::move(h)(ec, std::move(resultado)...);
    };
  }
};
}  // namespace detalhe

template <class Assinatura, class Fechar, class Iniciar>
auto cortavel(Fechar fechar, Iniciar iniciar) {
  namespace asio = boost::asio;
  return asio::async_initiate<const asio::use_awaitable_t<>&, Assinatura>(
      [fechar = std::move(fechar), iniciar = std::move(iniciar)](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        // From the thread's own recycled blocks, as Asio's operations are: one flag per operation
        // would otherwise be a malloc and a free on every read and write.
        auto cortado = std::allocate_shared<bool>(asio::recycling_allocator<bool>(), false);
        if (slot.is_connected())
          slot.assign([fechar, cortado](asio::cancellation_type) mutable {
            *cortado = true;
            fechar();
          });
        // The task resumes on its own executor (its task-local values, its cancellation), even
        // when the socket was opened by another task.
        // Moved, not copied: each copy of a task's executor or of the flag is an atomic count.
        auto ex = asio::get_associated_executor(handler);
        iniciar(asio::bind_executor(std::move(ex),
                                    detalhe::Conclusao<Assinatura>::fazer(std::move(handler), slot, std::move(cortado))));
      },
      asio::use_awaitable);
}

}  // namespace nucleo
