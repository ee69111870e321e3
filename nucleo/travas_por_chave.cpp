#include "nucleo/travas_por_chave.hpp"

#include <utility>

namespace nucleo {

struct TravasPorChave::Posse::Entrada {
  std::recursive_mutex trava;
  std::size_t usuarios = 0;  // holders and waiters, counted under the map's lock
};

TravasPorChave::Posse::Posse(Posse&& o) noexcept
    : dono_(std::exchange(o.dono_, nullptr)), chave_(std::move(o.chave_)), entrada_(std::move(o.entrada_)) {}

TravasPorChave::Posse& TravasPorChave::Posse::operator=(Posse&& o) noexcept {
  if (this != &o) {
    soltar();
    dono_ = std::exchange(o.dono_, nullptr);
    chave_ = std::move(o.chave_);
    entrada_ = std::move(o.entrada_);
  }
  return *this;
}

TravasPorChave::Posse::~Posse() { soltar(); }

void TravasPorChave::Posse::soltar() {
  if (!dono_) return;
  entrada_->trava.unlock();
  entrada_.reset();
  std::exchange(dono_, nullptr)->devolver(chave_);
}

TravasPorChave::Posse TravasPorChave::trancar(const std::string& chave) {
  std::shared_ptr<Posse::Entrada> e;
  {
    std::lock_guard<std::mutex> g(mapa_trava_);
    auto& slot = mapa_[chave];
    if (!slot) slot = std::make_shared<Posse::Entrada>();
    ++slot->usuarios;
    e = slot;
  }
  e->trava.lock();
  return Posse(this, chave, std::move(e));
}

void TravasPorChave::devolver(const std::string& chave) {
  std::lock_guard<std::mutex> g(mapa_trava_);
  const auto it = mapa_.find(chave);
  if (it != mapa_.end() && --it->second->usuarios == 0) mapa_.erase(it);
}

std::size_t TravasPorChave::chaves_em_uso() const {
  std::lock_guard<std::mutex> g(mapa_trava_);
  return mapa_.size();
}

}  // namespace nucleo
