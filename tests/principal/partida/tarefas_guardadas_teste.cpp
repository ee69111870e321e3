/*
 * Runs the task wrappers and the auto-start loop as coroutines on a hand-driven loop, so waits of
 * many seconds are checked by advancing a fake clock. Each test starts a task, moves time or
 * changes local state the task reads by reference, then checks call counts and start times. The
 * fixture collects what the guard reports, which lets the tests tell a failure, which is reported
 * and restarted, from a cancellation, which is neither.
 */
#include "principal/partida/tarefas_guardadas.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/nucleo/apoio_laco.hpp"
#include "nucleo/relogio.hpp"

namespace {

struct Guardas : testing::Test {
  teste::LacoManual l;
  std::vector<std::string> relatos;
  void SetUp() override {
    nucleo::relato_guarda.ligar([this](std::string_view onde) { relatos.emplace_back(onde); });
  }
  // The hook outlives the fixture and its lambda holds this fixture's pointer, so it is unhooked
  // before relatos goes away.
  void TearDown() override { nucleo::relato_guarda.ligar(nullptr); }
};

TEST_F(Guardas, FalhasRepetidasEsperam5_10_15Segundos) {
  std::vector<double> partidas;
  // Never set in this test: the wrapper used here runs its task without waiting for the start.
  nucleo::Evento inicio;
  principal::Envoltorios env(&inicio);
  int vezes = 0;
  principal::FuncaoTarefa falha = [&]() -> nucleo::awaitable<void> {
    partidas.push_back(nucleo::relogio().monotonico());
    // Runs 1 to 3 throw; the fourth reaches co_return, and that normal return ends the wrapper
    // instead of restarting it.
    if (++vezes <= 3) throw std::runtime_error("quebrou");
    co_return;
  };
  auto t = l.iniciar([&] { return env._tarefa_desde_abertura("tarefa_backoff", falha); });
  double t0 = l.relogio->monotonico();
  // The waits add up: starts at 0, 5, 5+10=15 and 15+15=30 s, so 31 s takes in the fourth.
  l.avancar(31);
  ASSERT_TRUE(t.terminou());
  ASSERT_EQ(partidas.size(), 4u);
  EXPECT_DOUBLE_EQ(partidas[0] - t0, 0);
  EXPECT_DOUBLE_EQ(partidas[1] - t0, 5);
  EXPECT_DOUBLE_EQ(partidas[2] - t0, 15);
  EXPECT_DOUBLE_EQ(partidas[3] - t0, 30);
  EXPECT_EQ(relatos, (std::vector<std::string>{
                         "parte 'tarefa_backoff' (parou com erro; religando em 5s, 1ª vez)",
                         "parte 'tarefa_backoff' (parou com erro; religando em 10s, 2ª vez)",
                         "parte 'tarefa_backoff' (parou com erro; religando em 15s, 3ª vez)"}));
}

TEST_F(Guardas, AposIniciarEsperaOInicioEOCancelamentoPassa) {
  nucleo::Evento inicio;
  principal::Envoltorios env(&inicio);
  int chamadas = 0;
  principal::FuncaoTarefa tarefa = [&]() -> nucleo::awaitable<void> {
    ++chamadas;
    co_await nucleo::dormir(1000);
  };
  // Cancelled before the start: the task function is never called, and nothing is reported.
  auto a = l.iniciar([&] { return env._tarefa_apos_iniciar("cancelada_antes", tarefa); });
  l.avancar(10);
  EXPECT_FALSE(a.terminou());
  a.cancelar();
  l.avancar(1);
  EXPECT_TRUE(a.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(a.falha()));
  EXPECT_EQ(chamadas, 0);

  auto b = l.iniciar([&] { return env._tarefa_apos_iniciar("espera_inicio", tarefa); });
  l.avancar(5);
  EXPECT_EQ(chamadas, 0);
  l.no_laco([&] { inicio.definir(); });
  EXPECT_EQ(chamadas, 1);
  // Cancelled while running: passes through the guard, no restart, no report.
  b.cancelar();
  // Well past the 5 s of a first retry, so a restart would show as a second call.
  l.avancar(100);
  EXPECT_TRUE(b.terminou());
  EXPECT_EQ(chamadas, 1);
  EXPECT_TRUE(relatos.empty());

  // A state without the event runs at once.
  principal::Envoltorios sem(nullptr);
  // No time is advanced before the check: the count goes from 1 to 2 inside iniciar itself.
  auto c = l.iniciar([&] { return sem._tarefa_apos_iniciar("sem_evento", tarefa); });
  EXPECT_EQ(chamadas, 2);
  c.cancelar();
  l.avancar(1);
}

TEST_F(Guardas, AutoIniciar) {
  bool iniciado = false, iniciando = false, pendente = true;
  int tentativas = 0;
  int aceitar_na = 3;
  principal::AlvoAutoInicio alvo{[&] { return iniciado; }, [&] { return iniciando; },
                                 [&] { return pendente; },
                                 [&]() -> nucleo::awaitable<bool> {
                                   ++tentativas;
                                   // The first two attempts return false and are retried a second
                                   // apart; the third sets iniciado, which ends the loop.
                                   if (tentativas >= aceitar_na) iniciado = true;
                                   co_return iniciado;
                                 }};
  auto t = l.iniciar([&] { return principal::auto_iniciar(alvo); });
  l.avancar(10);
  EXPECT_EQ(tentativas, 0);  // nick missing: only sleeps
  pendente = false;
  iniciando = true;  // another start under way: not disturbed
  l.avancar(3);
  EXPECT_EQ(tentativas, 0);
  iniciando = false;
  l.avancar(1);
  EXPECT_EQ(tentativas, 1);  // within a second
  l.avancar(2);
  EXPECT_EQ(tentativas, 3);
  EXPECT_TRUE(t.terminou());

  // Already started: returns at once without calling the start.
  tentativas = 0;
  // iniciado is still true from the third attempt above.
  auto u = l.iniciar([&] { return principal::auto_iniciar(alvo); });
  EXPECT_TRUE(u.terminou());
  EXPECT_EQ(tentativas, 0);
}

}  // namespace
