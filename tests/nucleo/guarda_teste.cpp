// The guard of long-running tasks, on the manual clock.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apoio_laco.hpp"
#include "nucleo/guarda.hpp"
#include "nucleo/saida.hpp"

namespace {

using nucleo::awaitable;

struct Guarda : ::testing::Test, teste::LacoManual {
  std::vector<std::string> relatos;
  void SetUp() override {
    nucleo::relato_guarda.ligar([this](std::string_view onde) {
      relatos.push_back(std::string(onde) + " | " + nucleo::descrever_excecao_atual());
    });
  }
  void TearDown() override { nucleo::relato_guarda.ligar(nullptr); }
  double agora() const { return relogio->monotonico(); }
};

TEST_F(Guarda, ReligaDepoisDe5_10_15sComAContagemNoTexto) {
  std::vector<double> inicios;
  const double t0 = agora();
  iniciar([&] {
    return nucleo::_guardado("ws_loop_teste", [&]() -> awaitable<void> {
      inicios.push_back(agora() - t0);
      co_await nucleo::dormir(0);
      throw std::runtime_error("caiu " + std::to_string(inicios.size()));
    });
  });
  avancar(31.0);
  EXPECT_EQ(inicios, (std::vector<double>{0, 5, 15, 30}));
  ASSERT_GE(relatos.size(), 3u);
  EXPECT_EQ(relatos[0], "parte 'ws_loop_teste' (parou com erro; religando em 5s, 1ª vez) | caiu 1");
  EXPECT_EQ(relatos[1], "parte 'ws_loop_teste' (parou com erro; religando em 10s, 2ª vez) | caiu 2");
  EXPECT_EQ(relatos[2], "parte 'ws_loop_teste' (parou com erro; religando em 15s, 3ª vez) | caiu 3");
}

TEST_F(Guarda, PausaNuncaPassaDe60s) {
  const std::vector<std::pair<int, std::string>> casos = {
      {1, "10s, 1ª"}, {5, "50s, 5ª"}, {6, "60s, 6ª"}, {7, "60s, 7ª"}};
  int execucoes = 0;
  iniciar([&] {
    return nucleo::_guardado(
        "pausa_teto", [&]() -> awaitable<void> {
          ++execucoes;
          throw std::runtime_error("x");
          co_return;
        },
        true, 10.0);
  });
  avancar(10 + 20 + 30 + 40 + 50 + 60 + 1, 1.0);
  ASSERT_EQ(relatos.size(), 7u);
  for (const auto& [n, trecho] : casos) EXPECT_NE(relatos[n - 1].find(trecho), std::string::npos) << relatos[n - 1];
  EXPECT_EQ(execucoes, 7) << "the seventh run fails at 210 s and waits 60 s more";
}

TEST_F(Guarda, ContagemEDoNomeNaoDaTarefa) {
  // Two workers under one name: the second's first failure is the name's third.
  auto falha_vezes = [&](int vezes) {
    return [&, vezes, feitas = std::make_shared<int>(0)]() -> awaitable<void> {
      if ((*feitas)++ < vezes) throw std::runtime_error("f");
      co_await nucleo::dormir(1000);
    };
  };
  iniciar([&] { return nucleo::_guardado("worker_comemoracao_teste", falha_vezes(2)); });
  avancar(6.0);
  iniciar([&] { return nucleo::_guardado("worker_comemoracao_teste", falha_vezes(1)); });
  ASSERT_EQ(relatos.size(), 3u);
  EXPECT_NE(relatos[2].find("religando em 15s, 3ª vez"), std::string::npos) << relatos[2];
  EXPECT_EQ(nucleo::falhas_da_guarda("worker_comemoracao_teste"), 3);
}

TEST_F(Guarda, CancelamentoPassaSemReligarNemRelatar) {
  int execucoes = 0;
  auto rodando = iniciar([&] {
    return nucleo::_guardado("cancelada_rodando", [&]() -> awaitable<void> {
      ++execucoes;
      co_await nucleo::dormir(100);
    });
  });
  avancar(1.0);
  rodando.cancelar();
  avancar(70.0, 5.0);
  EXPECT_EQ(execucoes, 1);
  EXPECT_TRUE(relatos.empty());
  EXPECT_TRUE(nucleo::e_cancelamento(rodando.falha()));

  // Cancelled during its pause: ends at once, no new run.
  execucoes = 0;
  auto pausando = iniciar([&] {
    return nucleo::_guardado("cancelada_pausando", [&]() -> awaitable<void> {
      ++execucoes;
      throw std::runtime_error("x");
      co_return;
    });
  });
  pausando.cancelar();
  laco.rodar_pendentes();
  EXPECT_TRUE(pausando.terminou());
  avancar(10.0);
  EXPECT_EQ(execucoes, 1);
}

TEST_F(Guarda, SemReligarRelataUmaVezEPara) {
  int execucoes = 0;
  auto t = iniciar([&] {
    return nucleo::_guardado(
        "auto_iniciar_teste", [&]() -> awaitable<void> {
          ++execucoes;
          throw std::logic_error("sem nick");
          co_return;
        },
        false);
  });
  avancar(120.0, 10.0);
  EXPECT_TRUE(t.terminou());
  EXPECT_EQ(t.falha(), nullptr);
  EXPECT_EQ(execucoes, 1);
  EXPECT_EQ(relatos, (std::vector<std::string>{"parte 'auto_iniciar_teste' (parou com erro; não repete) | sem nick"}));
}

TEST_F(Guarda, FimNormalNaoReligaEPedidoDeSaidaPassa) {
  int execucoes = 0;
  std::optional<int> valor;
  iniciar([&]() -> awaitable<void> {
    std::function<awaitable<int>()> f = [&]() -> awaitable<int> {
      ++execucoes;
      co_return 9;
    };
    valor = co_await nucleo::_guardado<int>("prepara_bossbar_teste", f);
  });
  avancar(30.0, 5.0);
  EXPECT_EQ(execucoes, 1);
  EXPECT_EQ(valor, 9);

  int status = -1;
  iniciar([&]() -> awaitable<void> {
    try {
      co_await nucleo::_guardado("sai_teste", []() -> awaitable<void> {
        nucleo::pedir_saida(77);
        co_return;
      });
    } catch (const nucleo::PedidoSaida& p) {
      status = p.status;
    }
  });
  EXPECT_EQ(status, 77) << "the exit request passes unchanged";
  EXPECT_TRUE(relatos.empty());
}

}  // namespace
