#include "nucleo/pool.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "nucleo/espera.hpp"
#include "nucleo/ociosos.hpp"
#include "nucleo/threads.hpp"

namespace nucleo {

struct PoolTrabalho::Impl : std::enable_shared_from_this<Impl> {
  std::size_t maximo;
  std::string prefixo;
  std::chrono::duration<double> ocioso;
  mutable std::mutex m;
  Ociosos ociosos;
  struct Trabalho {
    Id id;
    std::function<void()> job;
    std::function<void()> depois;
  };
  std::deque<Trabalho> fila;
  // The living threads by their number ("mc_0" is 0): a thread that ends leaves its number to the
  // next one made.
  std::map<std::size_t, std::thread> threads;
  std::size_t ocupadas = 0;
  std::size_t avisando = 0;  // threads running a job's `depois`: free for new work, not yet idle
  Id proximo = 1;
  bool parar = false;

  void trabalhar(std::size_t numero) {
    std::unique_lock lk(m);
    for (;;) {
      if (fila.empty()) {
        if (parar) return;
        if (ociosos.esperar(lk, ocioso) || !fila.empty() || parar) continue;
        // Idle for long: this thread goes (the destructor joins the ones that stay).
        auto it = threads.find(numero);
        if (it != threads.end()) {
          it->second.detach();
          threads.erase(it);
        }
        return;
      }
      auto job = std::move(fila.front().job);
      auto depois = std::move(fila.front().depois);
      fila.pop_front();
      ++ocupadas;
      lk.unlock();
      // A failing job is reported and the worker stays in the pool.
      corpo_de_thread(nome_da_thread(), job);
      job = nullptr;
      lk.lock();
      --ocupadas;
      if (depois) {
        // Told once this thread counts as free: work sent at once in answer finds it, rather than
        // waking an idle one or making another.
        ++avisando;
        lk.unlock();
        corpo_de_thread(nome_da_thread(), depois);
        depois = nullptr;
        lk.lock();
        --avisando;
      }
    }
  }

  // With the lock held.
  void nova_thread() {
    std::size_t numero = 0;
    while (threads.count(numero)) ++numero;
    const std::string nome = prefixo + "_" + std::to_string(numero);
    // The thread holds the pool's state: one that ends on its own may outlive the pool object.
    threads.emplace(numero, iniciar_thread(nome, [self = shared_from_this(), numero] { self->trabalhar(numero); }));
  }
};

PoolTrabalho::PoolTrabalho(std::size_t maximo, std::string prefixo, std::chrono::duration<double> ocioso)
    : impl_(std::make_shared<Impl>()) {
  impl_->maximo = maximo;
  impl_->prefixo = std::move(prefixo);
  impl_->ocioso = ocioso;
}

PoolTrabalho::~PoolTrabalho() {
  std::map<std::size_t, std::thread> threads;
  {
    std::lock_guard lk(impl_->m);
    impl_->parar = true;
    impl_->fila.clear();
    impl_->ociosos.acordar_todos();
    threads.swap(impl_->threads);
  }
  for (auto& [_, t] : threads) t.join();
}

PoolTrabalho::Id PoolTrabalho::enviar(std::function<void()> job, std::function<void()> depois) {
  std::lock_guard lk(impl_->m);
  const Id id = impl_->proximo++;
  impl_->fila.push_back({id, std::move(job), std::move(depois)});
  // The threads neither busy nor idle (woken, just made, or done with a job) are about to take the
  // queued jobs; past them, an idle thread is woken, and one is added when none is idle.
  const std::size_t livres = impl_->threads.size() - impl_->ocupadas - impl_->ociosos.quantos();
  if (impl_->fila.size() > livres && !impl_->ociosos.acordar_um() && impl_->threads.size() < impl_->maximo)
    impl_->nova_thread();
  return id;
}

bool PoolTrabalho::retirar(Id id) {
  std::lock_guard lk(impl_->m);
  for (auto it = impl_->fila.begin(); it != impl_->fila.end(); ++it) {
    if (it->id == id) {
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
  return impl_->ocupadas + impl_->avisando;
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
    // The call's captures (its result among them) go on the worker before the waiter resumes, so
    // the task is the last to hold what it reads.
    auto id = pool.enviar(std::move(job), [w] { w->concluir_de_qualquer_thread(); });
    w->ao_cancelar = [&pool, id] { pool.retirar(id); };
  };
  co_await suspender(std::move(registrar));
}

}  // namespace detalhe
}  // namespace nucleo
