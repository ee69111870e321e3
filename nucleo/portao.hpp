// The door through which other threads hand work to a loop (used inside nucleo only). It closes
// when the loop is destroyed, and a hand-over under way finishes first: posting into a loop that
// is being destroyed would touch memory the loop has already freed.
#pragma once
#include <functional>
#include <memory>
#include <mutex>

namespace nucleo::detalhe {

struct PortaoLaco {
  std::mutex m;
  bool aberto = true;

  // Runs `entregar` (which posts to the loop) unless the loop is gone; false then.
  bool passar(const std::function<void()>& entregar) {
    std::lock_guard lk(m);
    if (!aberto) return false;
    entregar();
    return true;
  }
  void fechar() {
    std::lock_guard lk(m);
    aberto = false;
  }
};

// The door of the loop running on the calling thread (nullptr outside one).
std::shared_ptr<PortaoLaco> portao_deste_thread();

}  // namespace nucleo::detalhe
