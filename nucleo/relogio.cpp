#include "nucleo/relogio.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "nucleo/threads.hpp"

namespace nucleo {

// ---- system clock -------------------------------------------------------------------------

struct RelogioSistema::Impl {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t proximo = 1;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<std::uint64_t, std::function<void()>>>
      timers;
  bool parar = false;
  std::thread thread;

  void iniciar() {
    if (thread.joinable()) return;
    // Its own name: unnamed, it would show in the system's thread list (and in a freeze report)
    // under the name of whichever thread first asked for a timer.
    thread = iniciar_thread("relogio", [this] { rodar(); });
  }

  void rodar() {
    std::unique_lock lk(m);
    while (!parar) {
      if (timers.empty()) {
        cv.wait(lk);
        continue;
      }
      auto it = timers.begin();
      if (const auto quando = it->first; std::chrono::steady_clock::now() < quando) {
        // A copy: the timer may be removed (and its node freed) while this waits.
        cv.wait_until(lk, quando);
        continue;
      }
      auto f = std::move(it->second.second);
      timers.erase(it);
      lk.unlock();
      // A timer callback must never take this thread down.
      try {
        f();
      } catch (...) {
      }
      lk.lock();
    }
  }
};

RelogioSistema::RelogioSistema() : impl_(std::make_unique<Impl>()) {}

RelogioSistema::~RelogioSistema() {
  {
    std::lock_guard lk(impl_->m);
    impl_->parar = true;
  }
  impl_->cv.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

double RelogioSistema::parede() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double RelogioSistema::monotonico() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t RelogioSistema::agendar(double segundos, std::function<void()> vencer) {
  using namespace std::chrono;
  if (segundos < 0) segundos = 0;
  auto quando = steady_clock::now() +
                duration_cast<steady_clock::duration>(duration<double>(std::min(segundos, 1e9)));
  std::uint64_t id;
  bool primeiro;
  {
    std::lock_guard lk(impl_->m);
    impl_->iniciar();
    id = impl_->proximo++;
    const auto it = impl_->timers.emplace(quando, std::make_pair(id, std::move(vencer)));
    primeiro = it == impl_->timers.begin();
  }
  // The clock's thread sleeps until its earliest timer: only a new earliest one changes that.
  if (primeiro) impl_->cv.notify_all();
  return id;
}

bool RelogioSistema::desmarcar(std::uint64_t id) {
  std::lock_guard lk(impl_->m);
  for (auto it = impl_->timers.begin(); it != impl_->timers.end(); ++it) {
    if (it->second.first == id) {
      impl_->timers.erase(it);
      return true;
    }
  }
  return false;
}

// ---- manual clock -------------------------------------------------------------------------

RelogioManual::RelogioManual(double parede_inicial, double monotonico_inicial)
    : parede_(parede_inicial), mono_(monotonico_inicial) {}

double RelogioManual::parede() const {
  std::lock_guard lk(m_);
  return parede_;
}

double RelogioManual::monotonico() const {
  std::lock_guard lk(m_);
  return mono_;
}

std::uint64_t RelogioManual::agendar(double segundos, std::function<void()> vencer) {
  std::lock_guard lk(m_);
  if (segundos < 0) segundos = 0;
  auto id = proximo_++;
  timers_.emplace(mono_ + segundos, std::make_pair(id, std::move(vencer)));
  return id;
}

bool RelogioManual::desmarcar(std::uint64_t id) {
  std::lock_guard lk(m_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == id) {
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

void RelogioManual::acertar_parede(double segundos) {
  std::lock_guard lk(m_);
  parede_ += segundos;
}

void RelogioManual::avancar(double segundos) {
  std::unique_lock lk(m_);
  const double alvo = mono_ + segundos;
  while (!timers_.empty() && timers_.begin()->first <= alvo) {
    auto it = timers_.begin();
    const double passo = it->first - mono_;
    if (passo > 0) {
      mono_ += passo;
      parede_ += passo;
    }
    auto f = std::move(it->second.second);
    timers_.erase(it);
    lk.unlock();
    f();
    lk.lock();
  }
  parede_ += alvo - mono_;
  mono_ = alvo;
}

std::size_t RelogioManual::pendentes() const {
  std::lock_guard lk(m_);
  return timers_.size();
}

std::optional<double> RelogioManual::ate_o_proximo() const {
  std::lock_guard lk(m_);
  if (timers_.empty()) return std::nullopt;
  return std::max(0.0, timers_.begin()->first - mono_);
}

// ---- the clock in use ---------------------------------------------------------------------

namespace {
std::mutex relogio_m;
std::shared_ptr<Relogio>& relogio_atual() {
  // Never destroyed: threads may still read the time while the process ends.
  static auto* r = new std::shared_ptr<Relogio>(std::make_shared<RelogioSistema>());
  return *r;
}
std::shared_ptr<Relogio>& relogio_sistema() {
  static auto* r = new std::shared_ptr<Relogio>(relogio_atual());
  return *r;
}
}  // namespace

std::shared_ptr<Relogio> relogio_compartilhado() {
  std::lock_guard lk(relogio_m);
  return relogio_atual();
}

namespace {
// The installed clock for readers that need no hold of their own: asked several times per game
// command, so read without the lock (swaps publish it after the hold above has changed).
std::atomic<Relogio*>& relogio_em_uso() {
  static std::atomic<Relogio*> r{relogio_atual().get()};
  return r;
}
}  // namespace

Relogio& relogio() {
  // The installed clock outlives its use: tests swap clocks only while nothing else runs.
  return *relogio_em_uso().load(std::memory_order_acquire);
}

std::shared_ptr<Relogio> usar_relogio(std::shared_ptr<Relogio> r) {
  std::lock_guard lk(relogio_m);
  relogio_sistema();
  auto anterior = relogio_atual();
  relogio_atual() = r ? std::move(r) : relogio_sistema();
  relogio_em_uso().store(relogio_atual().get(), std::memory_order_release);
  return anterior;
}

}  // namespace nucleo
