#include "relogio/relogio_saltavel.hpp"

#include <chrono>

namespace teste {

namespace {
double mono_sistema() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double parede_sistema() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

RelogioSaltavel::RelogioSaltavel() : thread_([this] { rodar(); }) {}

RelogioSaltavel::~RelogioSaltavel() {
  {
    std::lock_guard lk(m_);
    parar_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

double RelogioSaltavel::mono_() const { return parado_ ? parado_mono_ : mono_sistema() + desvio_; }

double RelogioSaltavel::parede() const {
  std::lock_guard lk(m_);
  return parado_ ? parado_parede_ : parede_sistema() + desvio_;
}

double RelogioSaltavel::monotonico() const {
  std::lock_guard lk(m_);
  return mono_();
}

std::uint64_t RelogioSaltavel::agendar(double segundos, std::function<void()> vencer) {
  std::lock_guard lk(m_);
  const std::uint64_t id = proximo_++;
  timers_.emplace(mono_() + std::max(0.0, segundos), Timer{id, segundos, std::move(vencer)});
  ++marcados_[segundos];
  cv_.notify_all();
  marcou_.notify_all();
  return id;
}

bool RelogioSaltavel::desmarcar(std::uint64_t id) {
  std::lock_guard lk(m_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (it->second.id == id) {
      timers_.erase(it);
      return true;
    }
  return false;
}

void RelogioSaltavel::saltar(double segundos) {
  {
    std::lock_guard lk(m_);
    desvio_ += std::max(0.0, segundos);
    parado_mono_ += std::max(0.0, segundos);
    parado_parede_ += std::max(0.0, segundos);
  }
  cv_.notify_all();
}

bool RelogioSaltavel::saltar_e_esperar_voltas(double segundos, double passo, std::chrono::milliseconds limite) {
  std::unique_lock lk(m_);
  const double ate = mono_() + std::max(0.0, segundos);
  std::uint64_t vencem = 0;
  for (auto it = timers_.begin(); it != timers_.end() && it->first <= ate; ++it) vencem += it->second.atraso == passo;
  const std::uint64_t alvo = marcados_[passo] + vencem;
  desvio_ += std::max(0.0, segundos);
  parado_mono_ += std::max(0.0, segundos);
  parado_parede_ += std::max(0.0, segundos);
  cv_.notify_all();
  return marcou_.wait_for(lk, limite, [&] { return marcados_[passo] >= alvo; });
}

void RelogioSaltavel::parar() {
  std::lock_guard lk(m_);
  if (parado_) return;
  parado_mono_ = mono_sistema() + desvio_;
  parado_parede_ = parede_sistema() + desvio_;
  parado_ = true;
}

void RelogioSaltavel::seguir() {
  {
    std::lock_guard lk(m_);
    if (!parado_) return;
    // The time that stood is taken off, so both go on from where they stood.
    desvio_ = parado_mono_ - mono_sistema();
    parado_ = false;
  }
  cv_.notify_all();
}

void RelogioSaltavel::rodar() {
  std::unique_lock lk(m_);
  while (!parar_) {
    if (timers_.empty()) {
      cv_.wait(lk);
      continue;
    }
    const double falta = timers_.begin()->first - mono_();
    if (falta > 0 && parado_) {
      cv_.wait(lk);
      continue;
    }
    if (falta > 0) {
      cv_.wait_for(lk, std::chrono::duration<double>(std::min(falta, 3600.0)));
      continue;
    }
    auto f = std::move(timers_.begin()->second.vencer);
    timers_.erase(timers_.begin());
    lk.unlock();
    try {
      f();
    } catch (...) {
    }
    lk.lock();
  }
}

}  // namespace teste
