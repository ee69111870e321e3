// The block-request timing: its summary maths on tables of made-up timings, and the measurement
// task against a scripted request on a hand-driven clock.
#include <gtest/gtest.h>

#include "tests/nucleo/apoio_laco.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "principal/console/comandos_medir.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"

namespace {

using principal::AreaMedida;
using principal::VoltaMedida;
using Fills = std::vector<std::pair<double, std::string>>;

const std::string IGUAIS(64, '=');
const std::string FIM = "   Mande estas linhas para quem estiver te ajudando.";

TEST(Medir, Blocos) {
  using V = std::vector<std::string>;
  EXPECT_EQ(principal::blocos_da_medicao(3), (V{"stone", "dirt", "sand"}));
  EXPECT_EQ(principal::blocos_da_medicao(5), (V{"stone", "dirt", "sand", "gravel", "clay"}));
  EXPECT_EQ(principal::blocos_da_medicao(0), (V{"stone"}));
  EXPECT_EQ(principal::blocos_da_medicao(9).size(), 5u);
  EXPECT_TRUE(principal::eh_fill("execute in x run fill 1 2 3 4 5 6 stone replace dirt"));
  EXPECT_FALSE(principal::eh_fill("fill 1 2 3 4 5 6 stone replace"));
  EXPECT_FALSE(principal::eh_fill("say fill me"));
}

TEST(Medir, Area) {
  principal::Json cfg = {{"profundidade_abaixo", 0},
                         {"altura_relevo_acima", -5},
                         {"segundos_entre_pedidos", "2.5"}};
  AreaMedida a = principal::area_da_medicao(cfg);
  EXPECT_EQ(a.below, 1);
  EXPECT_EQ(a.acima, 0);
  EXPECT_EQ(a.interval, 2.5);
  EXPECT_EQ(a.vol(), 512);
  a = principal::area_da_medicao(principal::Json::object());
  EXPECT_EQ(a.below, 24);
  EXPECT_EQ(a.acima, 200);
  EXPECT_EQ(a.interval, 8.0);
  EXPECT_EQ(a.vol(), 57600);
}

struct CasoResumo {
  const char* nome;
  std::vector<VoltaMedida> voltas;
  Fills fills;
  AreaMedida area;
  std::vector<std::string> linhas;
};

TEST(Medir, ResumoEmTabela) {
  const std::vector<CasoResumo> casos = {
      {"lento: problema e as duas dicas de área",
       {{9.0, 40, 10}, {10.4, 41, 11}, {9.7, 45, 12}},
       {{0.5, "a fill"}, {1.25, "b fill"}, {0.75, "c fill"}},
       {24, 200, 8.0},
       {IGUAIS,
        "MEDIÇÃO: cada pedido levou em média 9.70s (de 9.00s a 10.40s)",
        "   42 comandos por pedido, 11 deles fills; área de 57600 blocos (24 para baixo + 200 para "
        "cima)",
        "   fill mais lento: 1.25s | fill médio: 0.83s",
        "   intervalo configurado: 8.0s -> capacidade ~6 pedidos por minuto",
        "   PROBLEMA: o pedido leva MAIS que o intervalo (9.7s > 8.0s), então a fila nunca esvazia "
        "sozinha.",
        "   dica: digite 'intervalo 11' (cada bloco fica um pouco mais) ou diminua a área (abaixo).",
        "   dica: 'profundidade 12' e 'acima 100' cortam a área para 28928 blocos (50% menos "
        "trabalho para o jogo)",
        "   dica: 'profundidade 8' e 'acima 66' cortam a área para 19200 blocos (67% menos trabalho "
        "para o jogo)",
        FIM, IGUAIS}},
      {"rápido, sem fills",
       {{0.4, 3, 0}, {0.6, 4, 0}},
       {},
       {24, 200, 8.0},
       {IGUAIS,
        "MEDIÇÃO: cada pedido levou em média 0.50s (de 0.40s a 0.60s)",
        "   3 comandos por pedido, 0 deles fills; área de 57600 blocos (24 para baixo + 200 para "
        "cima)",
        "   intervalo configurado: 8.0s -> capacidade ~8 pedidos por minuto",
        "   O jogo está rápido: o que limita a fila é o intervalo entre pedidos (digite 'intervalo "
        "3' para mais pedidos por minuto).",
        FIM, IGUAIS}},
      {"média exatamente 1.5: dicas de área, sem problema",
       {{1.5, 10, 2}},
       {{0.125, "x fill"}, {0.375, "y fill"}},
       {24, 200, 8.0},
       {IGUAIS,
        "MEDIÇÃO: cada pedido levou em média 1.50s (de 1.50s a 1.50s)",
        "   10 comandos por pedido, 2 deles fills; área de 57600 blocos (24 para baixo + 200 para "
        "cima)",
        "   fill mais lento: 0.38s | fill médio: 0.25s",
        "   intervalo configurado: 8.0s -> capacidade ~8 pedidos por minuto",
        "   dica: 'profundidade 12' e 'acima 100' cortam a área para 28928 blocos (50% menos "
        "trabalho para o jogo)",
        "   dica: 'profundidade 8' e 'acima 66' cortam a área para 19200 blocos (67% menos trabalho "
        "para o jogo)",
        FIM, IGUAIS}},
      {"média igual ao intervalo e abaixo de 1.5",
       {{1.0, 2, 1}},
       {{1.0, "f fill"}},
       {24, 200, 1.0},
       {IGUAIS,
        "MEDIÇÃO: cada pedido levou em média 1.00s (de 1.00s a 1.00s)",
        "   2 comandos por pedido, 1 deles fills; área de 57600 blocos (24 para baixo + 200 para "
        "cima)",
        "   fill mais lento: 1.00s | fill médio: 1.00s",
        "   intervalo configurado: 1.0s -> capacidade ~60 pedidos por minuto",
        "   O jogo está rápido: o que limita a fila é o intervalo entre pedidos (digite 'intervalo "
        "3' para mais pedidos por minuto).",
        FIM, IGUAIS}},
      {"área já pequena: só a dica que corta",
       {{2.0, 5, 1}},
       {},
       {5, 10, 8.0},
       {IGUAIS,
        "MEDIÇÃO: cada pedido levou em média 2.00s (de 2.00s a 2.00s)",
        "   5 comandos por pedido, 1 deles fills; área de 4096 blocos (5 para baixo + 10 para cima)",
        "   intervalo configurado: 8.0s -> capacidade ~8 pedidos por minuto",
        "   dica: 'profundidade 4' e 'acima 8' cortam a área para 3328 blocos (19% menos trabalho "
        "para o jogo)",
        FIM, IGUAIS}},
      {"contas inteiras arredondam para baixo",
       {{3.0, 5, 1}, {3.0, 6, 2}},
       {},
       {24, 200, 2.0},
       {IGUAIS,
        "MEDIÇÃO: cada pedido levou em média 3.00s (de 3.00s a 3.00s)",
        "   5 comandos por pedido, 1 deles fills; área de 57600 blocos (24 para baixo + 200 para "
        "cima)",
        "   intervalo configurado: 2.0s -> capacidade ~20 pedidos por minuto",
        "   PROBLEMA: o pedido leva MAIS que o intervalo (3.0s > 2.0s), então a fila nunca esvazia "
        "sozinha.",
        "   dica: digite 'intervalo 5' (cada bloco fica um pouco mais) ou diminua a área (abaixo).",
        "   dica: 'profundidade 12' e 'acima 100' cortam a área para 28928 blocos (50% menos "
        "trabalho para o jogo)",
        "   dica: 'profundidade 8' e 'acima 66' cortam a área para 19200 blocos (67% menos trabalho "
        "para o jogo)",
        FIM, IGUAIS}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(principal::resumo_medicao(c.voltas, c.fills, c.area), c.linhas) << c.nome;
}

// The measurement task on a hand-driven clock: each scripted swap takes its time and "sends"
// commands through the collector, as the command runner would.
class MedirTarefa : public ::testing::Test {
 protected:
  void SetUp() override {
    st = amb.state();
    deps.log = [this](std::string_view t) { linhas.emplace_back(t); };
    deps.run_request = [this](principal::State&, std::string nick,
                              std::string bid) -> boost::asio::awaitable<bool> {
      pedidos.push_back(nick + ":" + bid);
      if (bid == falhar_em) throw std::runtime_error("o jogo caiu");
      co_await nucleo::dormir(bid == "stone" ? 2.0 : 3.0);
      comandos_do_pedido(bid);
      co_return true;
    };
  }

  // The collector is open for the whole swap (the command runner appends to it then).
  static void comandos_do_pedido(const std::string&) {
    auto l = principal::medidor_desligar();
    EXPECT_TRUE(l.has_value()) << "collector closed during the swap";
    principal::medidor_ligar();
  }

  teste_state::Ambiente amb;
  std::unique_ptr<principal::State> st;
  teste::LacoManual laco;
  principal::DependenciasMedir deps;
  std::vector<std::string> linhas;
  std::vector<std::string> pedidos;
  std::string falhar_em;
};

TEST_F(MedirTarefa, TrocasEResumo) {
  auto t = laco.iniciar([this] { return principal::medir(*st, 2, deps); });
  EXPECT_TRUE(principal::medindo());
  // A second measurement while this one runs is refused.
  auto t2 = laco.iniciar([this] { return principal::medir(*st, 3, deps); });
  laco.avancar(10.0);
  EXPECT_TRUE(t.terminou());
  EXPECT_TRUE(t2.terminou());
  EXPECT_FALSE(principal::medindo());
  EXPECT_EQ(pedidos, (std::vector<std::string>{"Medidor:stone", "Medidor:dirt"}));
  ASSERT_GE(linhas.size(), 4u);
  EXPECT_EQ(linhas[0].rfind("MEDIÇÃO: vou trocar o chão 3 vezes", 0), 0u);
  EXPECT_EQ(linhas[1], std::string(principal::MEDICAO_EM_ANDAMENTO));
  EXPECT_EQ(linhas[2], IGUAIS);
  EXPECT_EQ(linhas[3], "MEDIÇÃO: cada pedido levou em média 2.50s (de 2.00s a 3.00s)");
  EXPECT_EQ(linhas[4].rfind("   0 comandos por pedido, 0 deles fills; área de ", 0), 0u);
  EXPECT_EQ(linhas.back(), IGUAIS);
  EXPECT_FALSE(principal::medidor_desligar().has_value());
  EXPECT_FALSE(st->engine_lock.travada());
}

TEST_F(MedirTarefa, FalhaNaSegundaTrocaFechaOColetor) {
  falhar_em = "dirt";
  auto t = laco.iniciar([this] { return principal::medir(*st, 3, deps); });
  laco.avancar(10.0);
  ASSERT_TRUE(t.terminou());
  EXPECT_NE(t.falha(), nullptr);
  EXPECT_EQ(pedidos, (std::vector<std::string>{"Medidor:stone", "Medidor:dirt"}));
  EXPECT_EQ(linhas.size(), 1u);  // no summary
  EXPECT_FALSE(principal::medidor_desligar().has_value());
  EXPECT_FALSE(principal::medindo());
  EXPECT_FALSE(st->engine_lock.travada());
}

}  // namespace
