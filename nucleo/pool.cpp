#include "nucleo/pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "nucleo/espera.hpp"
#include "nucleo/threads.hpp"

namespace nucleo {

struct PoolTrabalho::Impl {
  std::size_t maximo;
  std::string prefixo;
  mutable std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<Id, std::function<void()>>> fila;
  std::vector<std::thread> threads;
  std::size_t ocupadas = 0;
  Id proximo = 1;
  bool parar = false;

  void trabalhar() {
    std::unique_lock lk(m);
    for (;;) {
      cv.wait(lk, [&] { return parar || !fila.empty(); });
      if (fila.empty()) return;
      auto job = std::move(fila.front().second);
      fila.pop_front();
      ++ocupadas;
      lk.unlock();
      // A failing job is reported and the worker stays in the pool.
      corpo_de_thread(nome_da_thread(), job);
      job = nullptr;
      lk.lock();
      --ocupadas;
    }
  }
};

PoolTrabalho::PoolTrabalho(std::size_t maximo, std::string prefixo) : impl_(std::make_shared<Impl>()) {
  impl_->maximo = maximo;
  impl_->prefixo = std::move(prefixo);
}

PoolTrabalho::~PoolTrabalho() {
  {
    std::lock_guard lk(impl_->m);
    impl_->parar = true;
    impl_->fila.clear();
  }
  impl_->cv.notify_all();
  for (auto& t : impl_->threads) t.join();
}

PoolTrabalho::Id PoolTrabalho::enviar(std::function<void()> job) {
  std::lock_guard lk(impl_->m);
  const Id id = impl_->proximo++;
  impl_->fila.emplace_back(id, std::move(job));
  // Threads not busy are waiting for (or about to take) the queued jobs; add one only when
  // the queue outgrows them.
  const std::size_t livres = impl_->threads.size() - impl_->ocupadas;
  if (impl_->fila.size() > livres && impl_->threads.size() < impl_->maximo) {
    const std::string nome = impl_->prefixo + "_" + std::to_string(impl_->threads.size());
    Impl* impl = impl_.get();
    impl_->threads.push_back(iniciar_thread(nome, [impl] { impl->trabalhar(); }));
  }
  impl_->cv.notify_one();
  return id;
}

bool PoolTrabalho::retirar(Id id) {
  std::lock_guard lk(impl_->m);
  for (auto it = impl_->fila.begin(); it != impl_->fila.end(); ++it) {
    if (it->first == id) {
      impl_->fila.erase(it);
      return true;
    }
  }
  return false;
}

std::size_t PoolTrabalho::threads() const {
  std::lock_guard lk(impl_->m);
  return impl_->threads.size();
}

std::size_t PoolTrabalho::ocupadas() const {
  std::lock_guard lk(impl_->m);
  return impl_->ocupadas;
}

std::size_t PoolTrabalho::na_fila() const {
  std::lock_guard lk(impl_->m);
  return impl_->fila.size();
}

PoolTrabalho& MC_POOL() {
  static auto* p = new PoolTrabalho(32, "mc");
  return *p;
}

namespace detalhe {

awaitable<void> no_pool(PoolTrabalho& pool, std::function<void()> job) {
  Registrar registrar = [&](const std::shared_ptr<Espera>& w) {
    auto id = pool.enviar([job = std::move(job), w]() mutable {
      job();
      // The call's captures (its result among them) go on this thread before the waiter resumes,
      // so the task is the last to hold what it reads.
      job = nullptr;
      w->concluir_de_qualquer_thread();
    });
    w->ao_cancelar = [&pool, id] { pool.retirar(id); };
  };
  co_await suspender(std::move(registrar));
}

}  // namespace detalhe
}  // namespace nucleo
