#include "nucleo/tarefas.hpp"
#include "nucleo/anotar_tarefas.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "nucleo/contexto.hpp"
#include "nucleo/cortavel.hpp"
#include "nucleo/espera.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/saida.hpp"

namespace nucleo {

namespace asio = boost::asio;
namespace execution = boost::asio::execution;

namespace detalhe {

namespace {
std::atomic<std::size_t> vivas{0};
}  // namespace

struct EstadoTarefa {
  EstadoTarefa() { vivas.fetch_add(1, std::memory_order_relaxed); }
  ~EstadoTarefa() { vivas.fetch_sub(1, std::memory_order_relaxed); }
  EstadoTarefa(const EstadoTarefa&) = delete;
  EstadoTarefa& operator=(const EstadoTarefa&) = delete;

  Contexto ctx;
  std::string nome;
  asio::cancellation_signal sinal;
  asio::cancellation_slot slot_interno;  // where the task's current wait listens
  bool iniciou = false;
  bool encerrando = false;
  bool terminou = false;
  bool pedido = false;
  bool pendente = false;
  bool observada = false;  // someone takes its outcome: no report of an unawaited failure
  std::exception_ptr falha;
  std::vector<std::shared_ptr<Espera>> esperando;
  ConjuntoTarefas* conjunto = nullptr;
  std::weak_ptr<EstadoTarefa> eu;  // tells this task's executors from others' without a copy

  void remover_do_conjunto();
};

namespace {
thread_local EstadoTarefa* tarefa_corrente = nullptr;
}  // namespace

EscopoTarefa::EscopoTarefa(EstadoTarefa* e) : anterior_(tarefa_corrente), ctx_(e ? &e->ctx : nullptr) {
  tarefa_corrente = e;
}
EscopoTarefa::~EscopoTarefa() { tarefa_corrente = anterior_; }

namespace {

// Wraps the loop's executor: every handler of a task runs with that task's record current.
// It holds the record weakly: copies of the executor live in places the record itself owns (the
// cancellation handler that co_spawn installs in the record's signal), and a strong hold there
// would keep every record, and all it holds, alive forever. The task's frame and its completion
// handler keep the record alive while the task runs; a handler that runs after the record is gone
// runs with no task current.
template <class Interno>
class ExecutorTarefa {
 public:
  ExecutorTarefa(Interno interno, const std::shared_ptr<EstadoTarefa>& estado)
      : interno_(std::move(interno)), estado_(estado) {}

  template <class F>
  void execute(F f) const {
    interno_.execute([e = estado_, f = std::move(f)]() mutable {
      auto forte = e.lock();  // held while the handler runs: it may drop the record's last owner
      EscopoTarefa escopo(forte.get());
      std::move(f)();
    });
  }

  asio::execution_context& query(execution::context_t) const noexcept {
    return asio::query(interno_, execution::context);
  }

  template <class P>
  auto query(const P& p) const noexcept(noexcept(asio::query(std::declval<const Interno&>(), p)))
      -> std::enable_if_t<asio::can_query<const Interno&, const P&>::value &&
                              !std::is_same_v<P, execution::context_t>,
                          decltype(asio::query(std::declval<const Interno&>(), p))> {
    return asio::query(interno_, p);
  }

  // A task is not the loop's outstanding work: the loop runs until it is stopped (its own guard
  // keeps it), and on Windows destroying an io_context waits for all of its outstanding work, so a
  // task still suspended when the loop goes (in a pool call, a sleep, a queue) would hold the
  // program's exit forever.
  // (any_io_executor asks through prefer_only, co_spawn through the plain property.)
  template <class P>
  static constexpr bool trabalho_contado =
      std::is_same_v<P, execution::outstanding_work_t::tracked_t> ||
      std::is_same_v<P, execution::prefer_only<execution::outstanding_work_t::tracked_t>>;
  template <class P>
  auto require(const P& p) const
      -> std::enable_if_t<asio::can_require<const Interno&, const P&>::value && !trabalho_contado<P>,
                          ExecutorTarefa<std::decay_t<decltype(asio::require(std::declval<const Interno&>(), p))>>> {
    return {asio::require(interno_, p), estado_};
  }

  // Asked for tracked work, a task's executor stays as it is.
  template <class P, std::enable_if_t<trabalho_contado<P>, int> = 0>
  ExecutorTarefa prefer(const P&) const noexcept {
    return *this;
  }

  template <class P>
  auto prefer(const P& p) const
      -> std::enable_if_t<asio::can_prefer<const Interno&, const P&>::value && !trabalho_contado<P>,
                          ExecutorTarefa<std::decay_t<decltype(asio::prefer(std::declval<const Interno&>(), p))>>> {
    return {asio::prefer(interno_, p), estado_};
  }

  // Same task: the weak holds share one owner (compared without touching the record).
  friend bool operator==(const ExecutorTarefa& a, const ExecutorTarefa& b) noexcept {
    return a.interno_ == b.interno_ && !a.estado_.owner_before(b.estado_) && !b.estado_.owner_before(a.estado_);
  }
  friend bool operator!=(const ExecutorTarefa& a, const ExecutorTarefa& b) noexcept { return !(a == b); }

  // Whether this is the executor of the task `e` (compared without touching either count).
  bool de(const EstadoTarefa& e) const noexcept { return !estado_.owner_before(e.eu) && !e.eu.owner_before(estado_); }

 private:
  template <class>
  friend class ExecutorTarefa;
  ExecutorTarefa(Interno interno, std::weak_ptr<EstadoTarefa> estado)
      : interno_(std::move(interno)), estado_(std::move(estado)) {}
  Interno interno_;
  std::weak_ptr<EstadoTarefa> estado_;
};

// Small enough for the type-erased executor's inline storage: the many copies of a task's executor
// (one per operation it starts) then never allocate.
static_assert(sizeof(ExecutorTarefa<asio::io_context::executor_type>) <=
              sizeof(std::shared_ptr<void>) + sizeof(void*));

void relatar(const std::exception_ptr& e, const std::string& nome) {
  const std::string onde = "tarefa '" + nome + "'";
  try {
    std::rethrow_exception(e);
  } catch (...) {
    try {
      relato_tarefa(onde);
    } catch (...) {
    }
  }
}

[[noreturn]] void lancar_cancelamento() { throw boost::system::system_error(asio::error::operation_aborted); }

awaitable<void> corpo(std::shared_ptr<EstadoTarefa> e, awaitable<void> aw) {
  struct Encerra {
    EstadoTarefa* e;
    ~Encerra() {
      e->encerrando = true;
      e->slot_interno = asio::cancellation_slot();
    }
  } encerra{e.get()};
  co_await asio::this_coro::throw_if_cancelled(false);
  e->slot_interno = (co_await asio::this_coro::cancellation_state).slot();
  e->iniciou = true;
  if (e->pendente) {
    e->pendente = false;
    lancar_cancelamento();
  }
  co_await std::move(aw);
}

}  // namespace

std::size_t tarefas_vivas() { return vivas.load(std::memory_order_relaxed); }

EstadoTarefa* tarefa_do_executor(const asio::any_io_executor& ex) {
  EstadoTarefa* e = tarefa_corrente;
  if (!e) return nullptr;
  const auto* t = ex.target<ExecutorTarefa<asio::io_context::executor_type>>();
  return t && t->de(*e) ? e : nullptr;
}

bool consumir_cancelamento_pendente() {
  EstadoTarefa* e = tarefa_corrente;
  if (!e || !e->pendente) return false;
  e->pendente = false;
  return true;
}

}  // namespace detalhe

// ---- task set -----------------------------------------------------------------------------

struct ConjuntoTarefas::Impl {
  std::unordered_map<detalhe::EstadoTarefa*, std::shared_ptr<detalhe::EstadoTarefa>> vivas;
};

ConjuntoTarefas::ConjuntoTarefas() : impl_(std::make_unique<Impl>()) {}

ConjuntoTarefas::~ConjuntoTarefas() {
  for (auto& [p, e] : impl_->vivas) e->conjunto = nullptr;
}

std::size_t ConjuntoTarefas::tamanho() const { return impl_->vivas.size(); }

std::vector<Tarefa> ConjuntoTarefas::tarefas() const {
  std::vector<Tarefa> r;
  for (auto& [p, e] : impl_->vivas) r.push_back(Tarefa(e));
  return r;
}

void ConjuntoTarefas::cancelar_todas() const {
  for (auto& t : tarefas()) t.cancelar();
}

void detalhe::EstadoTarefa::remover_do_conjunto() {
  if (conjunto) conjunto->impl_->vivas.erase(this);
  conjunto = nullptr;
}

ConjuntoTarefas& TAREFAS() {
  static auto* c = new ConjuntoTarefas();
  return *c;
}


// ---- tasks --------------------------------------------------------------------------------

namespace {
thread_local std::vector<Tarefa>* tarefas_anotadas = nullptr;
}  // namespace

AnotarTarefas::AnotarTarefas(std::vector<Tarefa>& lista) : antes_(tarefas_anotadas) { tarefas_anotadas = &lista; }
AnotarTarefas::~AnotarTarefas() { tarefas_anotadas = antes_; }

Tarefa spawn(awaitable<void> aw, ConjuntoTarefas* conjunto, std::string nome) {
  Laco* laco = Laco::deste_thread();
  if (!laco) throw std::logic_error("spawn fora do laço");
  auto e = std::make_shared<detalhe::EstadoTarefa>();
  e->eu = e;
  e->ctx = contexto_atual();
  e->nome = std::move(nome);
  e->conjunto = conjunto ? conjunto : &TAREFAS();
  e->conjunto->impl_->vivas.emplace(e.get(), e);
  // Like asyncio's create_task, the task first runs on a later turn of the loop, never inside spawn.
  asio::post(laco->io(), [e, aw = std::move(aw), io = &laco->io()]() mutable {
    detalhe::ExecutorTarefa ex(io->get_executor(), e);
    asio::co_spawn(ex, detalhe::corpo(e, std::move(aw)),
                   asio::bind_cancellation_slot(e->sinal.slot(), [e, io](std::exception_ptr falha) {
                     e->terminou = true;
                     e->falha = falha;
                     e->remover_do_conjunto();
                     auto esperando = std::move(e->esperando);
                     e->esperando.clear();
                     for (auto& w : esperando) w->concluir();
                     if (falha && esperando.empty() && !e->observada) {
                       // An exit request nobody awaits ends the loop's run, as it would end
                       // the program: it leaves Laco::rodar and reaches main.
                       if (e_pedido_saida(falha))
                         asio::post(*io, [falha] { std::rethrow_exception(falha); });
                       else if (!e_cancelamento(falha))
                         detalhe::relatar(falha, e->nome);
                     }
                   }));
  });
  if (tarefas_anotadas) tarefas_anotadas->push_back(Tarefa(e));
  return Tarefa(e);
}

void Tarefa::cancelar() const {
  if (!e_ || e_->terminou || e_->encerrando) return;
  e_->pedido = true;
  // Held until a wait takes it. Called outside the loop's turn, the signal reaches the task's wait
  // only through its executor, a turn later; a wait that ended in between would lose it, and the
  // task would then sleep on as if never cancelled.
  e_->pendente = true;
  if (e_->slot_interno.is_connected() && e_->slot_interno.has_handler())
    e_->sinal.emit(asio::cancellation_type::terminal);
}

bool Tarefa::terminou() const { return e_ && e_->terminou; }
bool Tarefa::cancelamento_pedido() const { return e_ && e_->pedido; }
std::exception_ptr Tarefa::falha() const { return e_ ? e_->falha : nullptr; }
const std::string& Tarefa::nome() const {
  static const std::string vazio;
  return e_ ? e_->nome : vazio;
}

awaitable<void> Tarefa::aguardar_fim() const {
  auto e = e_;
  if (!e || e->terminou) co_return;
  detalhe::Registrar registrar = [e](const std::shared_ptr<detalhe::Espera>& w) {
    e->esperando.push_back(w);
    w->ao_cancelar = [e, fraca = std::weak_ptr<detalhe::Espera>(w)] {
      auto p = fraca.lock();
      std::erase(e->esperando, p);
    };
  };
  co_await detalhe::suspender(std::move(registrar));
}

awaitable<void> Tarefa::esperar() const {
  co_await aguardar_fim();
  if (e_ && e_->falha) std::rethrow_exception(e_->falha);
}

// ---- waits --------------------------------------------------------------------------------

awaitable<void> dormir(double segundos) {
  if (segundos <= 0) {
    detalhe::Registrar ja = [](const std::shared_ptr<detalhe::Espera>& w) { w->concluir(); };
    co_await detalhe::suspender(std::move(ja));
    co_return;
  }
  auto rel = relogio_compartilhado();
  Laco* laco = Laco::deste_thread();
  if (laco && dynamic_cast<RelogioSistema*>(rel.get())) {
    // On the system clock a task's sleep is a timer of its own loop: when it is due the loop wakes
    // once, instead of the clock's thread waking to hand it over.
    auto timer = std::make_shared<asio::steady_timer>(laco->io());
    timer->expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::min(segundos, 1e9))));
    detalhe::Registrar registrar = [&](const std::shared_ptr<detalhe::Espera>& w) {
      timer->async_wait([w](const boost::system::error_code& ec) {
        if (!ec) w->concluir();
      });
      w->ao_cancelar = [timer] { timer->cancel(); };
    };
    co_await detalhe::suspender(std::move(registrar));
    co_return;
  }
  detalhe::Registrar registrar = [&](const std::shared_ptr<detalhe::Espera>& w) {
    auto id = rel->agendar(segundos, [w] { w->concluir_de_qualquer_thread(); });
    w->ao_cancelar = [rel, id] { rel->desmarcar(id); };
  };
  co_await detalhe::suspender(std::move(registrar));
}

bool e_cancelamento(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& s) {
    return s.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

bool tarefa_cancelada() {
  auto* e = detalhe::tarefa_corrente;
  return e && e->pedido;
}

awaitable<void> ponto_de_cancelamento() {
  if (detalhe::consumir_cancelamento_pendente()) detalhe::lancar_cancelamento();
  co_return;
}

awaitable<void> reunir(std::vector<awaitable<void>> itens) {
  std::vector<Tarefa> filhas;
  filhas.reserve(itens.size());
  for (auto& a : itens) filhas.push_back(spawn(std::move(a)));
  std::exception_ptr cancelado;
  for (auto& f : filhas) {
    try {
      co_await f.aguardar_fim();
    } catch (...) {
      cancelado = std::current_exception();
      break;
    }
  }
  if (cancelado) {
    for (auto& f : filhas) f.cancelar();
    for (auto& f : filhas) co_await f.aguardar_fim();
    std::rethrow_exception(cancelado);
  }
  for (auto& f : filhas)
    if (f.falha()) std::rethrow_exception(f.falha());
}

namespace detalhe {

const std::shared_ptr<EstadoTarefa>& estado_de(const Tarefa& t) { return t.e_; }

awaitable<void> com_prazo_bruto(awaitable<void> aw, double segundos) {
  Tarefa t = spawn(std::move(aw));
  auto e = estado_de(t);
  e->observada = true;
  auto rel = relogio_compartilhado();
  std::uint64_t timer = 0;
  std::exception_ptr cancelado;
  if (!e->terminou) {
    try {
      Registrar registrar = [&](const std::shared_ptr<Espera>& w) {
        e->esperando.push_back(w);
        timer = rel->agendar(segundos, [w] { w->concluir_de_qualquer_thread(); });
        w->ao_cancelar = [e, rel, timer, fraca = std::weak_ptr<Espera>(w)] {
          rel->desmarcar(timer);
          std::erase(e->esperando, fraca.lock());
        };
      };
      co_await suspender(std::move(registrar));
    } catch (...) {
      cancelado = std::current_exception();
    }
    rel->desmarcar(timer);
  }
  if (cancelado || !e->terminou) {
    t.cancelar();
    co_await t.aguardar_fim();
    if (cancelado) std::rethrow_exception(cancelado);
    if (e->falha && !e_cancelamento(e->falha)) std::rethrow_exception(e->falha);
    throw TempoEsgotado();
  }
  if (e->falha) std::rethrow_exception(e->falha);
}

void rodar_ate_bruto(Laco& laco, awaitable<void> aw) {
  std::shared_ptr<EstadoTarefa> e;
  laco.rodar_ate([&] {
    if (!e) e = estado_de(spawn(std::move(aw)));
    e->observada = true;
    return e->terminou;
  });
  if (e->falha) std::rethrow_exception(e->falha);
}

}  // namespace detalhe

}  // namespace nucleo
