#include "nucleo/sinal.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "nucleo/relogio.hpp"

namespace nucleo {

struct Sinal::Estado {
  std::mutex m;
  std::condition_variable cv;
  bool definido = false;
};

Sinal::Sinal() : estado_(std::make_shared<Estado>()) {}

bool Sinal::definido() const {
  std::lock_guard lk(estado_->m);
  return estado_->definido;
}

void Sinal::definir() {
  {
    std::lock_guard lk(estado_->m);
    estado_->definido = true;
  }
  estado_->cv.notify_all();
}

bool Sinal::esperar(double segundos) {
  std::unique_lock lk(estado_->m);
  if (estado_->definido) return true;
  if (segundos < 0) {
    estado_->cv.wait(lk, [&] { return estado_->definido; });
    return true;
  }
  // Each wait has its own flag: a timer of one waiter never ends another's wait.
  auto vencida = std::make_shared<bool>(false);
  std::weak_ptr<Estado> fraco = estado_;
  lk.unlock();
  // The timer is taken back from the clock that holds it, even if a test swapped clocks meanwhile.
  const std::shared_ptr<Relogio> rel = relogio_compartilhado();
  const auto id = rel->agendar(std::max(0.0, segundos), [fraco, vencida] {
    if (auto e = fraco.lock()) {
      {
        std::lock_guard l(e->m);
        *vencida = true;
      }
      e->cv.notify_all();
    }
  });
  lk.lock();
  estado_->cv.wait(lk, [&] { return estado_->definido || *vencida; });
  const bool r = estado_->definido;
  lk.unlock();
  rel->desmarcar(id);
  return r;
}

}  // namespace nucleo
