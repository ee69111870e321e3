// The bridge from other threads to the loop.
#include <gtest/gtest.h>

#include <boost/asio/execution.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoio/espera.hpp"
#include "apoio_laco.hpp"
#include "nucleo/laco.hpp"

namespace {

struct NoLoop : ::testing::Test, teste::LacoManual {
  void SetUp() override { nucleo::registrar_laco(nullptr); }
  void TearDown() override { nucleo::registrar_laco(nullptr); }
};

TEST_F(NoLoop, SemLacoRegistradoFalhaAntesDeChamar) {
  bool chamou = false;
  for (int forma = 0; forma < 2; ++forma) {
    try {
      if (forma == 0)
        nucleo::no_loop([&] { chamou = true; });
      else
        nucleo::postar_no_loop([&] { chamou = true; });
      ADD_FAILURE() << "should have failed";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "programa ainda iniciando");
    }
  }
  laco.rodar_pendentes();
  EXPECT_FALSE(chamou);
}

TEST_F(NoLoop, ValorEFalhaChegamAoThreadQueChamou) {
  nucleo::registrar_laco(&laco);
  std::atomic<bool> fim = false;
  std::string valor, erro;
  std::thread::id onde_rodou;
  std::thread t([&] {
    valor = nucleo::no_loop([&] {
      onde_rodou = std::this_thread::get_id();
      return std::string("ok");
    });
    try {
      nucleo::no_loop([]() -> int { throw std::out_of_range("fora"); });
    } catch (const std::out_of_range& e) {
      erro = e.what();
    }
    fim = true;
  });
  laco.rodar_ate([&] { return fim.load(); });
  t.join();
  EXPECT_EQ(valor, "ok");
  EXPECT_EQ(erro, "fora");
  EXPECT_EQ(onde_rodou, std::this_thread::get_id()) << "ran on the loop's thread";
}

TEST_F(NoLoop, TempoEsgotadoNaoCancelaAFuncao) {
  nucleo::registrar_laco(&laco);
  std::atomic<bool> esgotou = false, rodou = false;
  std::thread t([&] {
    try {
      nucleo::no_loop([&] { rodou = true; });  // the loop is busy: nothing runs it yet
    } catch (const nucleo::TempoEsgotado&) {
      esgotou = true;
    }
  });
  EXPECT_TRUE(apoio::ate_que([&] { return relogio->pendentes() != 0; }, std::chrono::milliseconds(1))) << "a espera não armou o relógio";
  relogio->avancar(7.9);
  EXPECT_FALSE(esgotou);
  relogio->avancar(0.1);  // 8 s
  t.join();
  EXPECT_TRUE(esgotou);
  EXPECT_FALSE(rodou);
  laco.rodar_pendentes();
  EXPECT_TRUE(rodou) << "the call still runs when the loop gets to it";
}

TEST_F(NoLoop, NoProprioLacoRodaNaHora) {
  nucleo::registrar_laco(&laco);
  int v = 0;
  no_laco([&] { v = nucleo::no_loop([] { return 3; }); });
  EXPECT_EQ(v, 3);
}

TEST_F(NoLoop, FogoEEsqueceRodaNaOrdemEmQueChegou) {
  nucleo::registrar_laco(&laco);
  std::vector<int> ordem;
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) nucleo::postar_no_loop([&ordem, i] { ordem.push_back(i); });
  });
  t.join();
  laco.rodar_pendentes();
  EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace

// A loop destroyed while its tasks still wait (the program's end with a sleep under way, or a wait
// for another task) is gone at once: the tasks stay where they are and never resume. On Windows the
// io_context's destruction waits for outstanding work, which a suspended task must not be.
TEST(Laco, DestruidoComTarefasEsperandoNaoEsperaPorElas) {
  struct Caso {
    const char* nome;
    std::function<nucleo::awaitable<void>(bool& voltou)> fazer;
  };
  const std::vector<Caso> casos = {
      {"sono no relógio do sistema",
       [](bool& voltou) -> nucleo::awaitable<void> {
         co_await nucleo::dormir(3600);
         voltou = true;
       }},
      {"espera pelo fim de outra tarefa",
       [](bool& voltou) -> nucleo::awaitable<void> {
         auto longa = nucleo::spawn(nucleo::dormir(3600));
         co_await longa.aguardar_fim();
         voltou = true;
       }},
  };
  for (const auto& c : casos) {
    bool voltou = false;
    {
      nucleo::Laco laco;
      laco.postar([&] { nucleo::spawn(c.fazer(voltou)); });
      laco.rodar_pendentes();
    }
    EXPECT_FALSE(voltou) << c.nome;
  }

  // What Asio asks of a task's executor when it keeps a task (co_spawn, an operation under way):
  // tracked work, which the task's executor does not give.
  nucleo::Laco laco;
  bool contado = true;
  std::function<nucleo::awaitable<void>()> olhar = [&]() -> nucleo::awaitable<void> {
    auto ex = co_await boost::asio::this_coro::executor;
    auto pedido = boost::asio::prefer(ex, boost::asio::execution::outstanding_work.tracked);
    contado = boost::asio::query(pedido, boost::asio::execution::outstanding_work) ==
              boost::asio::execution::outstanding_work.tracked;
  };
  auto t = nucleo::Tarefa();
  laco.postar([&] { t = nucleo::spawn(olhar()); });
  laco.rodar_ate([&] { return t.terminou(); });
  EXPECT_EQ(t.falha(), nullptr);
  EXPECT_FALSE(contado);
}
