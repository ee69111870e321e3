// Loop-side lock, semaphore, event and queue: arrival order, cancellation and clean-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio_laco.hpp"
#include "nucleo/sincronia.hpp"

namespace {

using nucleo::awaitable;

struct Sincronia : ::testing::Test, teste::LacoManual {
  std::vector<std::string> log;
};

TEST_F(Sincronia, TravaServeNaOrdemDeChegadaSemFuraFila) {
  nucleo::Trava trava;
  auto usar = [&](std::string nome, double dura) -> awaitable<void> {
    auto posse = co_await trava.trancar();
    log.push_back(nome);
    co_await nucleo::dormir(dura);
  };
  for (auto nome : {"a", "b", "c", "d"}) iniciar([&, nome] { return usar(nome, 1.0); });
  EXPECT_EQ(trava.esperando(), 3u);
  avancar(1.0);  // a releases: b is handed the lock before anyone else can take it
  EXPECT_FALSE(trava.tentar_adquirir()) << "a late comer does not jump the line";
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
    if (falha) std::rethrow_exception(falha);
  });
  iniciar([&]() -> awaitable<void> {
    auto posse = co_await trava.trancar();
    log.push_back("terceira pegou");
  });
  avancar(1.0);
  cancelada.cancelar();
  avancar(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"limpou depois de cancelada"}));
  EXPECT_EQ(trava.esperando(), 1u);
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
  a.cancelar();
  laco.rodar_pendentes();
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
      co_await fila.put(item);
      log.push_back(std::string("pôs ") + item);
    });
  EXPECT_EQ(log, (std::vector<std::string>{"pôs x", "pôs y"}));
  EXPECT_TRUE(fila.cheia());
  EXPECT_THROW(fila.put_nowait("v"), nucleo::FilaCheia);
  std::vector<std::string> tirados;
  iniciar([&]() -> awaitable<void> {
    for (int i = 0; i < 4; ++i) tirados.push_back(co_await fila.get());
  });
  EXPECT_EQ(tirados, (std::vector<std::string>{"x", "y", "z", "w"}));
  EXPECT_EQ(log, (std::vector<std::string>{"pôs x", "pôs y", "pôs z", "pôs w"}));
  EXPECT_THROW(fila.get_nowait(), nucleo::FilaVazia);
}

TEST_F(Sincronia, ItemPrometidoNaoEscapaParaGetNowait) {
  nucleo::Fila<int> fila;
  iniciar([&]() -> awaitable<void> { log.push_back("esperou " + std::to_string(co_await fila.get())); });
  no_laco([&] {
    fila.put_nowait(7);
    // The waiting getter was promised the 7; nothing else may take it first.
    EXPECT_THROW(fila.get_nowait(), nucleo::FilaVazia);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"esperou 7"}));
}

TEST_F(Sincronia, SemaforoDeixaPassarOsPrimeirosN) {
  nucleo::Semaforo sem(2);
  for (auto nome : {"a", "b", "c"})
    iniciar([&, nome]() -> awaitable<void> {
      co_await sem.adquirir();
      log.push_back(nome);
      co_await nucleo::dormir(1.0);
      sem.soltar();
    });
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  avancar(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  avancar(1.0);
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
  no_laco([&] { inicio.definir(); });
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  iniciar([&]() -> awaitable<void> {
    co_await inicio.esperar();
    log.push_back("já definido");
  });
  EXPECT_EQ(log.back(), "já definido");
  inicio.limpar();
  auto t = iniciar([&]() -> awaitable<void> { co_await inicio.esperar(); });
  EXPECT_FALSE(t.terminou());
}

}  // namespace
