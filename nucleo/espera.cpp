#include "nucleo/espera.hpp"

#include "nucleo/portao.hpp"

#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace nucleo::detalhe {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
// Handlers of tasks whose loop is gone. Destroying one hands the task's frame back to that loop
// (a post into freed memory), so they are kept, unreachable by anything, until the process ends.
void guardar_para_sempre(asio::any_completion_handler<void(error_code)> h) {
  static auto* m = new std::mutex;
  static auto* guardados = new std::vector<asio::any_completion_handler<void(error_code)>>;
  std::lock_guard lk(*m);
  guardados->push_back(std::move(h));
}
}  // namespace

struct Espera::Impl {
  std::optional<asio::any_completion_handler<void(error_code)>> handler;
  asio::any_io_executor ex;
  asio::cancellation_slot slot;
  std::shared_ptr<PortaoLaco> portao;  // of the loop the task waits on (other threads post through it)

  // A waiter dropped before it was completed (its pool job ended after the loop was destroyed, or
  // its queue outlived the loop) still holds its task's handler.
  ~Impl() {
    if (!handler) return;
    if (!portao || portao->passar([this] { handler.reset(); })) return;
    guardar_para_sempre(std::move(*handler));
  }
};

Espera::Espera() : impl_(std::make_unique<Impl>()) {}
Espera::~Espera() = default;

namespace {
void completar(Espera::Impl& impl, error_code ec) {
  auto h = std::move(*impl.handler);
  impl.handler.reset();
  asio::post(impl.ex, [h = std::move(h), ec]() mutable { std::move(h)(ec); });
}
}  // namespace

void Espera::concluir() {
  if (feita_) return;
  feita_ = true;
  ao_cancelar = nullptr;
  if (impl_->slot.is_connected()) impl_->slot.clear();
  completar(*impl_, {});
}

void Espera::cancelar() {
  if (feita_) return;
  feita_ = true;
  auto f = std::move(ao_cancelar);
  ao_cancelar = nullptr;
  if (f) f();
  completar(*impl_, asio::error::operation_aborted);
}

void Espera::concluir_de_qualquer_thread() {
  // One hand-over: the posted call resumes the task itself instead of posting it once more.
  auto entregar = [&] {
    asio::post(impl_->ex, [self = shared_from_this()] {
      if (self->feita_) return;
      self->feita_ = true;
      self->ao_cancelar = nullptr;
      if (self->impl_->slot.is_connected()) self->impl_->slot.clear();
      auto h = std::move(*self->impl_->handler);
      self->impl_->handler.reset();
      std::move(h)(error_code{});
    });
  };
  if (impl_->portao)
    impl_->portao->passar(entregar);
  else
    entregar();
}

asio::awaitable<void> suspender(Registrar registrar) {
  if (consumir_cancelamento_pendente())
    throw boost::system::system_error(asio::error::operation_aborted);
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code)>(
      [&registrar](auto handler) {
        auto w = std::make_shared<Espera>();
        w->impl_->ex = asio::get_associated_executor(handler);
        w->impl_->slot = asio::get_associated_cancellation_slot(handler);
        w->impl_->portao = portao_deste_thread();
        w->impl_->handler.emplace(std::move(handler));
        if (w->impl_->slot.is_connected()) {
          w->impl_->slot.assign([fraca = std::weak_ptr<Espera>(w)](asio::cancellation_type) {
            // The slot runs in the waiting task's scope: the cancellation is taken here.
            if (auto e = fraca.lock(); e && !e->feita()) {
              consumir_cancelamento_pendente();
              e->cancelar();
            }
          });
        }
        registrar(w);
      },
      asio::use_awaitable);
}

}  // namespace nucleo::detalhe
