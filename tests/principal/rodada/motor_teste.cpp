// The engine lock and the queue gate, as interleavings of a block-request worker and actions on a
// manual clock.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "tests/nucleo/apoio_laco.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "nucleo/numeros.hpp"
#include "principal/rodada/motor.hpp"

namespace {

using principal::_Exclusivo;
using principal::_SemTrava;

// Member order matters here: the references are initialised from s, so s must stay declared above
// them, and they are valid only as long as s lives.
struct Mundo {
  teste::LacoManual l;
  // The engine members are the run state's own, as a fresh run has them (gate open, none waiting).
  teste_state::Ambiente a;
  std::unique_ptr<principal::State> s = a.state();
  nucleo::Trava& lock = s->engine_lock;
  nucleo::Evento& gate = s->queue_gate;
  long long& prio = s->prio_waiting;
  std::vector<std::string> trilha;  // "t evento"
  std::vector<std::string> logs;
  std::deque<std::pair<std::string, double>> pedidos;  // block requests waiting in the queue

  Mundo() {
    // The sink captures this, so the destructor has to replace it with an empty one; otherwise a
    // later engine log line would write into a dead Mundo.
    principal::definir_saida_motor({[this](std::string_view t) { logs.push_back(nucleo::sem_marcas_de_fora(t)); }, {}, {}});
  }
  ~Mundo() { principal::definir_saida_motor({}); }

  principal::PortaMotor porta() { return s->porta_motor(); }
  // The manual clock starts at 1000, so subtracting that makes trail times relative: a reading of
  // 1002.0 becomes "2.00".
  std::string agora() { return nucleo::fixo(l.relogio->monotonico() - 1000.0, 2); }
  void marca(const std::string& e) { trilha.push_back(agora() + " " + e); }

  // The worker's side: take the next request, stop at the gate holding it, then hold the lock for it.
  nucleo::awaitable<void> worker() {
    // The loop ends as soon as the queue is empty, so a test must fill pedidos before it starts
    // the worker.
    while (!pedidos.empty()) {
      auto [nome, dur] = pedidos.front();
      pedidos.pop_front();
      // The gate comes before the lock: a request already popped waits here while exclusive
      // actions are pending and does not compete with them for the lock.
      co_await gate.esperar();
      co_await lock.adquirir();
      marca("ini " + nome);
      co_await nucleo::dormir(dur);
      marca("fim " + nome);
      lock.soltar();
    }
  }

  // The name is taken by value because the coroutine outlives the call that starts it; a reference
  // to the caller's string could dangle after the first suspension.
  nucleo::awaitable<void> acao(std::string nome, bool ativo, double dur, bool falhar = false) {
    // Nothing below releases ex explicitly, so lock, count and gate are given back when it goes
    // out of scope, on a normal end, a throw or a cancellation.
    _Exclusivo ex(porta(), ativo, nome, "fulano");
    co_await ex.entrar();
    marca("ini " + nome);
    co_await nucleo::dormir(dur);
    // Thrown after the sleep and before the "fim" mark, so a failing action holds the lock for its
    // full duration and leaves only its "ini" in the trail.
    if (falhar) throw std::runtime_error("linha quebrou");
    marca("fim " + nome);
  }
};

TEST(Motor, AcaoExclusivaEsperaOPedidoEmAndamentoEOWorkerParaNoPortao) {
  Mundo m;
  m.pedidos = {{"R1", 2.0}, {"R2", 2.0}};
  m.l.iniciar([&] { return m.worker(); });
  m.l.avancar(0.5);
  m.l.iniciar([&] { return m.acao("X", true, 1.0); });
  // Checked with no clock advance in between: starting the action already runs it up to its wait
  // for the lock, with the count raised and the gate closed.
  EXPECT_EQ(m.prio, 1);
  EXPECT_FALSE(m.gate.definido());
  m.l.avancar(2.5);  // t = 3: X done, R2 released from the gate
  EXPECT_EQ(m.prio, 0);
  EXPECT_TRUE(m.gate.definido());
  m.l.avancar(3.0);
  EXPECT_EQ(m.trilha, (std::vector<std::string>{"0.00 ini R1", "2.00 fim R1", "2.00 ini X", "3.00 fim X",
                                                 "3.00 ini R2", "5.00 fim R2"}));
  ASSERT_EQ(m.logs.size(), 1u);
  // X arrives at 0.5 and R1 ends at 2.0, which gives the 1.5s in the message.
  EXPECT_EQ(m.logs[0],
            "Ação 'X' de fulano passou na frente da fila (esperou 1.5s o pedido em andamento terminar)");
}

TEST(Motor, ExclusivasSobrepostasRodamEmOrdemEOPortaoSoAbreNaUltima) {
  Mundo m;
  m.pedidos = {{"R1", 2.0}, {"R2", 1.0}};
  m.l.iniciar([&] { return m.worker(); });
  m.l.avancar(0.5);
  m.l.iniciar([&] { return m.acao("X", true, 1.0); });
  m.l.avancar(0.25);
  m.l.iniciar([&] { return m.acao("Y", true, 1.0); });
  m.l.avancar(0.25);
  m.l.iniciar([&] { return m.acao("Z", true, 0.5); });
  EXPECT_EQ(m.prio, 3);
  m.l.avancar(3.25);  // t = 4.25: X and Y done, Z running
  // Z already holds the lock at this point, so the count covers the running action as well as
  // waiting ones; it drops only when an action leaves.
  EXPECT_EQ(m.prio, 1);
  EXPECT_FALSE(m.gate.definido());
  m.l.avancar(3.0);
  EXPECT_EQ(m.trilha, (std::vector<std::string>{"0.00 ini R1", "2.00 fim R1", "2.00 ini X", "3.00 fim X", "3.00 ini Y",
                                                 "4.00 fim Y", "4.00 ini Z", "4.50 fim Z", "4.50 ini R2",
                                                 "5.50 fim R2"}));
  EXPECT_EQ(m.logs.size(), 3u);  // each found the lock held
}

TEST(Motor, AcaoNaoExclusivaRodaJuntoSemTocarNada) {
  Mundo m;
  m.pedidos = {{"R1", 2.0}};
  m.l.iniciar([&] { return m.worker(); });
  m.l.avancar(0.5);
  m.l.iniciar([&] { return m.acao("A", false, 1.0); });
  // With ativo false, the action starts at 0.5 while R1 holds the lock until 2.0, and neither
  // count nor gate moves.
  EXPECT_EQ(m.prio, 0);
  EXPECT_TRUE(m.gate.definido());
  m.l.avancar(3.0);
  EXPECT_EQ(m.trilha, (std::vector<std::string>{"0.00 ini R1", "0.50 ini A", "1.50 fim A", "2.00 fim R1"}));
  EXPECT_TRUE(m.logs.empty());
  EXPECT_FALSE(m.lock.travada());
}

TEST(Motor, PortaoLivreNaoLogaEOProximoPedidoEspera) {
  Mundo m;
  m.l.iniciar([&] { return m.acao("X", true, 1.0); });
  EXPECT_TRUE(m.lock.travada());
  m.pedidos = {{"R1", 1.0}};
  // The worker pops R1 at once but stops at the closed gate until X ends at 1.00. X itself found
  // the lock free, so no log line is expected.
  m.l.iniciar([&] { return m.worker(); });
  m.l.avancar(2.5);
  EXPECT_EQ(m.trilha, (std::vector<std::string>{"0.00 ini X", "1.00 fim X", "1.00 ini R1", "2.00 fim R1"}));
  EXPECT_TRUE(m.logs.empty());
}

TEST(Motor, CancelarNaEsperaDevolveAContagemEAbreOPortao) {
  Mundo m;
  m.pedidos = {{"R1", 2.0}, {"R2", 1.0}};
  m.l.iniciar([&] { return m.worker(); });
  m.l.avancar(0.5);
  auto x = m.l.iniciar([&] { return m.acao("X", true, 1.0); });
  EXPECT_EQ(m.prio, 1);
  // X is cancelled while still queued for the lock R1 holds, so it never marks "ini"; the short
  // advance lets the cancellation run through the coroutine.
  x.cancelar();
  m.l.avancar(0.25);
  EXPECT_TRUE(x.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(x.falha()));
  EXPECT_EQ(m.prio, 0);
  EXPECT_TRUE(m.gate.definido());
  m.l.avancar(3.0);
  // R2 starts at 2.00, right after R1: the cancelled action leaves no turn behind in the lock's
  // queue.
  EXPECT_EQ(m.trilha, (std::vector<std::string>{"0.00 ini R1", "2.00 fim R1", "2.00 ini R2", "3.00 fim R2"}));
}

TEST(Motor, CancelarUmaDeDuasMantemOPortaoFechado) {
  Mundo m;
  m.pedidos = {{"R1", 2.0}, {"R2", 1.0}};
  m.l.iniciar([&] { return m.worker(); });
  m.l.avancar(0.5);
  auto x = m.l.iniciar([&] { return m.acao("X", true, 1.0); });
  m.l.iniciar([&] { return m.acao("Y", true, 1.0); });
  x.cancelar();
  m.l.avancar(0.25);
  EXPECT_EQ(m.prio, 1);
  EXPECT_FALSE(m.gate.definido());
  m.l.avancar(3.0);
  // The clock stops at 3.75 and R2 would end at 4.00, so its "fim" is rightly absent.
  EXPECT_EQ(m.trilha, (std::vector<std::string>{"0.00 ini R1", "2.00 fim R1", "2.00 ini Y", "3.00 fim Y",
                                                 "3.00 ini R2"}));
}

TEST(Motor, FalhaOuCancelamentoNoCorpoSoltaTudoESegueAdiante) {
  Mundo m;
  auto x = m.l.iniciar([&] { return m.acao("X", true, 1.0, true); });
  m.l.avancar(1.25);
  // This has to be an ASSERT: rethrowing a null exception pointer below would be undefined
  // behaviour.
  ASSERT_TRUE(x.terminou());
  try {
    std::rethrow_exception(x.falha());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "linha quebrou");
  }
  EXPECT_FALSE(m.lock.travada());
  EXPECT_EQ(m.prio, 0);
  EXPECT_TRUE(m.gate.definido());

  auto y = m.l.iniciar([&] { return m.acao("Y", true, 5.0); });
  m.l.avancar(1.0);
  // Y started at 1.25 on a free lock and would sleep until 6.25, so this cancellation lands inside
  // the body, not in the wait for the lock.
  y.cancelar();
  m.l.avancar(0.25);
  EXPECT_TRUE(nucleo::e_cancelamento(y.falha()));
  EXPECT_FALSE(m.lock.travada());
  EXPECT_EQ(m.prio, 0);
  EXPECT_TRUE(m.gate.definido());
}

TEST(Motor, SemTravaNaoTocaNadaEDeixaAFalhaPassar) {
  Mundo m;
  // Unlike the other tests, the coroutine is the lambda itself: its captures live in the closure
  // and not in the coroutine frame, so the closure must outlive the run.
  auto corpo = [&]() -> nucleo::awaitable<void> {
    _SemTrava g;
    co_await g.entrar();
    m.marca("dentro");
    g.sair();
    throw std::logic_error("passa");
  };
  auto t = m.l.iniciar(corpo);
  m.l.avancar(0.25);
  EXPECT_EQ(m.trilha, std::vector<std::string>{"0.00 dentro"});
  EXPECT_THROW(std::rethrow_exception(t.falha()), std::logic_error);
  EXPECT_EQ(m.prio, 0);
  EXPECT_TRUE(m.gate.definido());
}

}  // namespace
