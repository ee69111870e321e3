#include "nucleo/laco.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "nucleo/contexto.hpp"
#include "nucleo/portao.hpp"
#include "nucleo/relogio.hpp"

namespace nucleo {

namespace asio = boost::asio;

namespace {
thread_local Laco* laco_do_thread = nullptr;
thread_local std::shared_ptr<detalhe::PortaoLaco> portao_do_thread;
thread_local std::uint64_t execucao_do_thread = 0;
std::atomic<std::uint64_t> execucoes{0};
std::atomic<Laco*> registrado{nullptr};

class MarcaThread {
 public:
  MarcaThread(Laco* l, std::shared_ptr<detalhe::PortaoLaco> p)
      : anterior_(laco_do_thread),
        portao_anterior_(std::move(portao_do_thread)),
        execucao_anterior_(execucao_do_thread) {
    laco_do_thread = l;
    portao_do_thread = std::move(p);
    execucao_do_thread = execucoes.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  ~MarcaThread() {
    laco_do_thread = anterior_;
    portao_do_thread = std::move(portao_anterior_);
    execucao_do_thread = execucao_anterior_;
  }

 private:
  Laco* anterior_;
  std::shared_ptr<detalhe::PortaoLaco> portao_anterior_;
  std::uint64_t execucao_anterior_;
};
}  // namespace

struct Laco::Impl {
  std::shared_ptr<detalhe::PortaoLaco> portao = std::make_shared<detalhe::PortaoLaco>();
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> trabalho{io.get_executor()};
};

Laco::Laco() : impl_(std::make_unique<Impl>()) {}

Laco::~Laco() {
  Laco* eu = this;
  registrado.compare_exchange_strong(eu, nullptr);
  impl_->portao->fechar();
}

void Laco::rodar() {
  MarcaThread marca(this, impl_->portao);
  impl_->io.restart();
  impl_->io.run();
}

void Laco::parar() { impl_->io.stop(); }

std::size_t Laco::rodar_pendentes() {
  MarcaThread marca(this, impl_->portao);
  std::size_t total = 0;
  for (;;) {
    impl_->io.restart();
    auto n = impl_->io.poll();
    if (n == 0) break;
    total += n;
  }
  return total;
}

void Laco::rodar_ate(const std::function<bool()>& pronto) {
  MarcaThread marca(this, impl_->portao);
  impl_->io.restart();
  // Wakes now and then: `pronto` may turn true through another thread without any work posted.
  while (!pronto()) {
    if (impl_->io.run_one_for(std::chrono::milliseconds(2)) == 0) impl_->io.restart();
  }
}

bool Laco::neste_thread() const { return laco_do_thread == this; }

void Laco::postar(std::function<void()> f) {
  impl_->portao->passar([&] {
    asio::post(impl_->io, [f = std::move(f)] {
      Contexto vazio;
      detalhe::EscopoContexto escopo(&vazio);
      f();
    });
  });
}

asio::io_context& Laco::io() { return impl_->io; }

Laco* Laco::deste_thread() { return laco_do_thread; }

std::uint64_t Laco::execucao_deste_thread() { return execucao_do_thread; }

void depois_da_volta(std::function<void()> f) {
  Laco* l = Laco::deste_thread();
  if (!l) {
    f();
    return;
  }
  // Two hops: the first is behind what this turn queued, the second behind what that queued.
  l->postar([l, f = std::move(f)]() mutable { l->postar(std::move(f)); });
}

std::shared_ptr<detalhe::PortaoLaco> detalhe::portao_deste_thread() { return portao_do_thread; }

void registrar_laco(Laco* laco) { registrado.store(laco); }

Laco* laco_registrado() { return registrado.load(); }

namespace {
Laco& exigir_laco() {
  Laco* l = registrado.load();
  if (!l) throw std::runtime_error("programa ainda iniciando");
  return *l;
}
}  // namespace

void postar_no_loop(std::function<void()> f) { exigir_laco().postar(std::move(f)); }

namespace detalhe {

void no_loop_esperar(std::function<void()> passo, double espera) {
  Laco& l = exigir_laco();
  if (l.neste_thread()) {
    passo();
    return;
  }
  struct Sinal {
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
    bool esgotado = false;
  };
  auto s = std::make_shared<Sinal>();
  // The wait is counted from the call: the timer exists before the loop can start the work (a
  // timer made after the post could miss a clock that moved while the work was already running).
  auto rel = relogio_compartilhado();
  auto timer = rel->agendar(espera, [s] {
    {
      std::lock_guard lk(s->m);
      s->esgotado = true;
    }
    s->cv.notify_all();
  });
  try {
    l.postar([s, passo = std::move(passo)]() mutable {
      passo();
      // What the work holds (its result among it) goes before the caller wakes: the caller is
      // then the last to hold the result and frees it on its own thread.
      passo = nullptr;
      {
        std::lock_guard lk(s->m);
        s->pronto = true;
      }
      s->cv.notify_all();
    });
  } catch (...) {
    rel->desmarcar(timer);
    throw;
  }
  std::unique_lock lk(s->m);
  s->cv.wait(lk, [&] { return s->pronto || s->esgotado; });
  const bool pronto = s->pronto;
  lk.unlock();
  rel->desmarcar(timer);
  if (!pronto) throw TempoEsgotado();
}

}  // namespace detalhe
}  // namespace nucleo
