// Loop-side lock, semaphore, event and queue: arrival order, cancellation and clean-up.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apoio_laco.hpp"
#include "nucleo/reunir.hpp"
#include "nucleo/sincronia.hpp"

namespace {

using nucleo::awaitable;

// Joins the test framework to a loop whose clock moves only when the test moves it. Coroutines
// append to log as they go, and its order is what most checks look at.
struct Sincronia : ::testing::Test, teste::LacoManual {
  std::vector<std::string> log;
};

TEST_F(Sincronia, TravaServeNaOrdemDeChegadaSemFuraFila) {
  nucleo::Trava trava;
  auto usar = [&](std::string nome, double dura) -> awaitable<void> {
    // posse holds the lock until the coroutine ends, so the sleep below happens with the lock
    // held.
    auto posse = co_await trava.trancar();
    log.push_back(nome);
    co_await nucleo::dormir(dura);
  };
  for (auto nome : {"a", "b", "c", "d"}) iniciar([&, nome] { return usar(nome, 1.0); });
  // The first coroutine ran as soon as it was started and holds the lock, so only the other three
  // wait.
  EXPECT_EQ(trava.esperando(), 3u);
  avancar(1.0);  // a releases: b is handed the lock before anyone else can take it
  EXPECT_FALSE(trava.tentar_adquirir()) << "a late comer does not jump the line";
  // Each holds the lock for 1 s, in turn from seconds 0, 1, 2 and 3; at second 4 the last one lets
  // go.
  avancar(3.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(trava.travada());
}

TEST_F(Sincronia, CancelarQuemEsperaATravaRodaALimpezaENaoLevaATrava) {
  nucleo::Trava trava;
  iniciar([&]() -> awaitable<void> {
    auto posse = co_await trava.trancar();
    co_await nucleo::dormir(5.0);
  });
  auto cancelada = iniciar([&]() -> awaitable<void> {
    // A catch block cannot contain co_await, so the exception is kept here and the waiting
    // clean-up runs after the handler.
    std::exception_ptr falha;
    try {
      co_await trava.adquirir();
      log.push_back("pegou");
      trava.soltar();
    } catch (...) {
      falha = std::current_exception();
    }
    co_await nucleo::dormir(1.0);  // clean-up that waits
    log.push_back(nucleo::e_cancelamento(falha) ? "limpou depois de cancelada" : "limpou");
    // Thrown again so that the task ends as cancelled; swallowing it would make it look like a
    // normal end.
    if (falha) std::rethrow_exception(falha);
  });
  iniciar([&]() -> awaitable<void> {
    auto posse = co_await trava.trancar();
    log.push_back("terceira pegou");
  });
  avancar(1.0);
  // Asked at second 1, while the first task holds the lock until second 5.
  cancelada.cancelar();
  avancar(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"limpou depois de cancelada"}));
  // Only the third task is left in line: the cancelled one gave up its place and did not wait for
  // its clean-up to end.
  EXPECT_EQ(trava.esperando(), 1u);
  // Reaches second 5, when the lock is released. Had the cancelled task kept its place, the lock
  // would go to it and the third would not log.
  avancar(3.0);
  EXPECT_EQ(log, (std::vector<std::string>{"limpou depois de cancelada", "terceira pegou"}));
  EXPECT_TRUE(nucleo::e_cancelamento(cancelada.falha()));
}

TEST_F(Sincronia, CancelarQuemEsperaNaFilaNaoPerdeItem) {
  nucleo::Fila<int> fila;
  auto pegar = [&](std::string nome) -> awaitable<void> {
    try {
      int v = co_await fila.get();
      log.push_back(nome + "=" + std::to_string(v));
    } catch (...) {
      log.push_back(nome + " cancelada");
      throw;
    }
  };
  auto a = iniciar([&] { return pegar("a"); });
  iniciar([&] { return pegar("b"); });
  iniciar([&] { return pegar("c"); });
  // The cancelled getter is first in line, the place where the next item would go; the loop runs
  // before the puts so that it can leave.
  a.cancelar();
  laco.rodar_pendentes();
  // Both items go in before either getter runs again, so each must be set aside for its own
  // getter.
  no_laco([&] {
    fila.put_nowait(1);
    fila.put_nowait(2);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"a cancelada", "b=1", "c=2"}));
  EXPECT_TRUE(fila.vazia());
}

TEST_F(Sincronia, FilaLimitadaSeguraQuemPoeEAtendePorOrdem) {
  nucleo::Fila<std::string> fila(2);
  for (auto item : {"x", "y", "z", "w"})
    iniciar([&, item]() -> awaitable<void> {
      // Waits when the queue is full and logs only once the item is in: x and y pass, z and w stay
      // held.
      co_await fila.put(item);
      log.push_back(std::string("pôs ") + item);
    });
  EXPECT_EQ(log, (std::vector<std::string>{"pôs x", "pôs y"}));
  EXPECT_TRUE(fila.cheia());
  // The variant without waiting throws on a full queue instead of joining those held.
  EXPECT_THROW(fila.put_nowait("v"), nucleo::FilaCheia);
  std::vector<std::string> tirados;
  iniciar([&]() -> awaitable<void> {
    // Each item taken frees a slot for the putter that has waited longest, so z goes in before w
    // and the items come out in the order they were offered.
    for (int i = 0; i < 4; ++i) tirados.push_back(co_await fila.get());
  });
  EXPECT_EQ(tirados, (std::vector<std::string>{"x", "y", "z", "w"}));
  EXPECT_EQ(log, (std::vector<std::string>{"pôs x", "pôs y", "pôs z", "pôs w"}));
  EXPECT_THROW(fila.get_nowait(), nucleo::FilaVazia);
}

TEST_F(Sincronia, ItemPrometidoNaoEscapaParaGetNowait) {
  nucleo::Fila<int> fila;
  // Starts on an empty queue, so it is already waiting when the 7 is put.
  iniciar([&]() -> awaitable<void> { log.push_back("esperou " + std::to_string(co_await fila.get())); });
  no_laco([&] {
    fila.put_nowait(7);
    // The waiting getter was promised the 7; nothing else may take it first.
    EXPECT_THROW(fila.get_nowait(), nucleo::FilaVazia);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"esperou 7"}));
}

// A look inside shows every waiting item in order, the one promised to a woken getter too, and
// moves none: the getter still gets the oldest.
TEST_F(Sincronia, VerMostraTudoEmOrdemSemTirarNemOPrometido) {
  nucleo::Fila<int> fila;
  iniciar([&]() -> awaitable<void> { log.push_back("esperou " + std::to_string(co_await fila.get())); });
  // Collects what ver() shows into a list, so it can be compared before and after the getter runs.
  auto vistos = [&] {
    std::vector<int> v;
    fila.ver([&](int i) { v.push_back(i); });
    return v;
  };
  no_laco([&] {
    for (int i : {1, 2, 3}) fila.put_nowait(i);
    EXPECT_EQ(vistos(), (std::vector<int>{1, 2, 3}));
    // The promised item still counts until its getter has run and taken it.
    EXPECT_EQ(fila.tamanho(), 3u);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"esperou 1"}));
  EXPECT_EQ(vistos(), (std::vector<int>{2, 3}));
  EXPECT_EQ(fila.get_nowait(), 2);
}

TEST_F(Sincronia, SemaforoDeixaPassarOsPrimeirosN) {
  nucleo::Semaforo sem(2);
  for (auto nome : {"a", "b", "c"})
    iniciar([&, nome]() -> awaitable<void> {
      // Takes one of the two slots or waits: c gets in at second 1, when a and b give theirs back.
      co_await sem.adquirir();
      log.push_back(nome);
      co_await nucleo::dormir(1.0);
      sem.soltar();
    });
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  avancar(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  avancar(1.0);
  // Three takes and three releases end at the starting count, so none was lost or given back
  // twice.
  EXPECT_EQ(sem.livres(), 2u);
}

TEST_F(Sincronia, EventoAcordaTodosEmOrdemEDepoisNaoEspera) {
  nucleo::Evento inicio;
  for (auto nome : {"a", "b", "c"})
    iniciar([&, nome]() -> awaitable<void> {
      co_await inicio.esperar();
      log.push_back(nome);
    });
  EXPECT_TRUE(log.empty());
  // A single call wakes all the waiters, in the order in which they came.
  no_laco([&] { inicio.definir(); });
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  // With the event already set the wait ends at once, without the clock moving.
  iniciar([&]() -> awaitable<void> {
    co_await inicio.esperar();
    log.push_back("já definido");
  });
  EXPECT_EQ(log.back(), "já definido");
  // After clearing, the event holds new waiters again, so the task below must not end.
  inicio.limpar();
  auto t = iniciar([&]() -> awaitable<void> { co_await inicio.esperar(); });
  EXPECT_FALSE(t.terminou());
}

// At most `maximo` items at a time, each made only when its slot frees, in order; a failure waits
// for the others and the first in list order wins; a stop cancels the running ones and makes no more.
TEST_F(Sincronia, ReunirLimitadoFazCadaItemQuandoHaVaga) {
  std::vector<std::size_t> feitos;
  nucleo::FabricaItem fazer = [&](std::size_t i) -> awaitable<void> {
    feitos.push_back(i);
    log.push_back("começa " + std::to_string(i));
    // Item 1 is the slow one, so the slots free at different times: 0 ends at 1.0, 2 at 2.0, 1 at
    // 2.5, 3 at 3.0 and 4 at 3.5. The log below follows from this.
    co_await nucleo::dormir(i == 1 ? 2.5 : 1.0);
    log.push_back("fim " + std::to_string(i));
  };
  auto t = iniciar([&] { return nucleo::reunir_limitado(2, 5, fazer); });
  EXPECT_EQ(feitos, (std::vector<std::size_t>{0, 1})) << "item 2 is not made before a slot frees";
  avancar(1.0);  // 0 ends: 2 takes its slot; 1 still runs
  EXPECT_EQ(feitos, (std::vector<std::size_t>{0, 1, 2}));
  avancar(5.0);
  EXPECT_TRUE(t.terminou());
  EXPECT_FALSE(t.falha());
  EXPECT_EQ(log, (std::vector<std::string>{"começa 0", "começa 1", "fim 0", "começa 2", "fim 2", "começa 3",
                                           "fim 1", "começa 4", "fim 3", "fim 4"}));

  // Failures: every item still runs, the first failure of the list is the one raised.
  int terminados = 0;
  nucleo::FabricaItem falhar = [&](std::size_t i) -> awaitable<void> {
    // Item 2 fails at second 1 and item 1 at second 2, so the first failure in time differs from
    // the first in the list.
    co_await nucleo::dormir(i == 1 ? 2.0 : 1.0);
    ++terminados;
    if (i == 1 || i == 2) throw std::runtime_error("falha " + std::to_string(i));
  };
  auto f = iniciar([&] { return nucleo::reunir_limitado(3, 4, falhar); });
  avancar(4.0);
  ASSERT_TRUE(f.terminou());
  // Item 3 had no slot until second 1, when others had already failed; the count of 4 shows it ran
  // all the same.
  EXPECT_EQ(terminados, 4);
  try {
    std::rethrow_exception(f.falha());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "falha 1");
  }

  // A stop: the running items see it, no later item is made, and the caller ends cancelled.
  feitos.clear();
  int cancelados = 0;
  nucleo::FabricaItem longo = [&](std::size_t i) -> awaitable<void> {
    feitos.push_back(i);
    try {
      co_await nucleo::dormir(10.0);
    } catch (...) {
      ++cancelados;
      // Thrown again so that the gatherer sees each item end as cancelled.
      throw;
    }
  };
  auto c = iniciar([&] { return nucleo::reunir_limitado(2, 6, longo); });
  no_laco([&] { c.cancelar(); });
  avancar(1.0);
  ASSERT_TRUE(c.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(c.falha()));
  EXPECT_EQ(feitos, (std::vector<std::size_t>{0, 1}));
  // With two slots only items 0 and 1 were running, and both had their sleep interrupted.
  EXPECT_EQ(cancelados, 2);
}

}  // namespace
