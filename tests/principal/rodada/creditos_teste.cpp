// Gift credits and the reset of the block queue.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_state.hpp"

using AmbienteState = teste_state::Ambiente;
using teste_state::Json;

// The credits are the per-gift value times the streak plus the per-coin value times all coins, and
// the minimum is compared with coins times streak. Thus 10 coins x 3 = 30 is under 50, while 10 x
// 5 = 50 passes.
TEST(Creditos, PresentesPelaConfiguracao) {
  struct Caso {
    Json por_presente, por_moeda, minimas;
    long long moedas, vezes;
    long long saldo;
    std::string linha;  // empty for none
  };
  // A gift of 0 coins is not held to the minimum: with 50 required it still gives 5 x 2 = 10.
  // Settings are cut to whole numbers, so "2" and 1.9 with 3 coins x 2 give 2 x 2 + 1 x 6 = 10. A
  // negative value per gift gives nothing and writes no line.
  const std::vector<Caso> casos = {
      {5, 0, 1, 10, 3, 15, "PRESENTE: Ana +15 créditos (total: 15)"},
      {0, 0, 1, 10, 3, 0, ""},
      {5, 0, 50, 10, 3, 0, "Ana: presente abaixo do mínimo (30 moedas)"},
      {5, 0, 50, 10, 5, 25, "PRESENTE: Ana +25 créditos (total: 25)"},
      {5, 2, 50, 0, 2, 10, "PRESENTE: Ana +10 créditos (total: 10)"},
      {"2", 1.9, 1, 3, 2, 10, "PRESENTE: Ana +10 créditos (total: 10)"},
      {-5, 0, 1, 1, 1, 0, ""},
      // Coins times the streak, and credits per coin, held at the top instead of overflowing.
      {5, 2, 1, 4611686018427387904LL, 4, 9223372036854775807LL,
       "PRESENTE: Ana +9223372036854775807 créditos (total: 9223372036854775807)"},
      {0, 0, 1, -4611686018427387904LL, 4, 0, "Ana: presente abaixo do mínimo (-9223372036854775808 moedas)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.moedas) + "x" + std::to_string(c.vezes));
    AmbienteState a;
    a.mudar([&](Json& cfg) {
      cfg["creditos_por_presente"] = c.por_presente;
      cfg["creditos_por_moeda"] = c.por_moeda;
      cfg["moedas_minimas"] = c.minimas;
    });
    auto s = a.state();
    s->on_gift("ana", "Ana", c.moedas, c.vezes);
    EXPECT_EQ(s->credits.valor("ana"), c.saldo);
    EXPECT_EQ(a.de("log"), c.linha.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.linha});
    // The credits file appears only when a balance changed, so a gift that gives nothing must
    // leave the disk untouched.
    EXPECT_EQ(std::filesystem::exists(a.arquivo("creditos.json")), c.saldo != 0);
  }
}

// The console's `creditos <nome> <n>` twice with the largest number: the balance stays at the top.
TEST(Creditos, SomaNoLimiteNaoDaVolta) {
  AmbienteState a;
  auto s = a.state();
  s->add_credits("ana", 9223372036854775807LL);
  s->add_credits("ana", 9223372036854775807LL);
  EXPECT_EQ(s->credits.valor("ana"), 9223372036854775807LL);
  // The smallest value is written as a subtraction because its positive part alone does not fit in
  // a long long. The lower end holds like the upper one: taking one more leaves it there.
  s->add_credits("bia", -9223372036854775807LL - 1);
  s->add_credits("bia", -1);
  EXPECT_EQ(s->credits.valor("bia"), -9223372036854775807LL - 1);
}

TEST(Creditos, ConfiguracaoQueNaoEInteiroFalhaSemDarNada) {
  AmbienteState a;
  a.mudar([](Json& c) { c["creditos_por_presente"] = "cinco"; });
  auto s = a.state();
  // The setting is read before any credit is added, so the exception leaves the balance at 0.
  EXPECT_THROW(s->on_gift("ana", "Ana", 1, 1), std::invalid_argument);
  EXPECT_EQ(s->credits.valor("ana"), 0);
}

TEST(Creditos, ConferirEGastar) {
  AmbienteState a;
  a.mudar([](Json& c) { c["sempre_liberados"] = {"vip"}; });
  auto s = a.state();
  EXPECT_TRUE(s->need_gift());  // missing key counts as on
  EXPECT_FALSE(s->has_credit("ana"));
  EXPECT_TRUE(s->has_credit("vip"));
  s->add_credits("ana", 1);
  EXPECT_TRUE(s->has_credit("ana"));
  s->use_credit("ana");
  // The second use finds a balance of 0 and must leave it there, not take it to -1.
  s->use_credit("ana");
  EXPECT_EQ(s->credits.valor("ana"), 0);
  s->use_credit("vip");
  // Someone on the always-allowed list passes without a balance, and using a credit must not
  // create an entry for them.
  EXPECT_FALSE(s->credits.tem("vip"));
  a.mudar([](Json& c) { c["exigir_presente"] = false; });
  // Ana's balance is still 0 here; she passes because the gift is no longer required.
  EXPECT_TRUE(s->has_credit("ana"));
}

TEST(Creditos, LimparFilaDesfazReservas) {
  AmbienteState a;
  a.mudar([](Json& c) {
    c["exigir_seguir"] = false;
    c["pedidos_na_fila_por_pessoa"] = 5;
    c["cooldown_por_pessoa_segundos"] = 0;
  });
  auto s = a.state();
  for (const char* b : {"terra", "areia", "pedra"}) s->on_chat("ana", "Ana", b);
  s->on_chat("bia", "Bia", "ouro");
  s->pending["ana"] = 2;  // lower than what is queued: still never negative
  s->last_ok["bia"] = 1.0;
  // The history runs from oldest to newest, so this goes at the front. It now holds dirt twice,
  // and clearing one queued dirt request must take out only the newer one.
  s->recentes.insert(s->recentes.begin(), "dirt");  // an older request that did run
  a.painel.clear();
  // Starting from 0, the final balance of 1 can only be the credit given back for the glass
  // request, the one marked as having spent a credit. Bia's gold request spent none and returns
  // none.
  s->credits.definir("bia", 0);
  // One request with a spent credit.
  s->queue.put_nowait({"bia", "Bia", "glass", true, 0});
  // Time moves on after the requests, so a reset stamped with the moment they were queued would
  // not match.
  a.andar(5);
  // Three requests from Ana, one from Bia through the chat and the glass one put in directly make
  // 5.
  EXPECT_EQ(s->clear_queue("morte"), 5u);
  EXPECT_EQ(s->queue.qsize(), 0u);
  EXPECT_EQ(s->pending["ana"], 0);
  EXPECT_EQ(s->pending["bia"], 0);
  EXPECT_FALSE(s->last_ok.count("ana"));
  EXPECT_FALSE(s->last_ok.count("bia"));
  EXPECT_EQ(s->recentes, std::vector<std::string>{"dirt"});
  EXPECT_EQ(s->credits.valor("bia"), 1);
  EXPECT_EQ(a.ler("creditos.json"), "{\n \"bia\": 1\n}");
  EXPECT_EQ(a.resets, std::vector<double>{a.mono});  // the reset counts on the monotonic clock
  ASSERT_EQ(a.painel.size(), 1u);
  EXPECT_EQ(a.painel[0].first, "reset");
  EXPECT_EQ(a.painel[0].second, (Json{{"n", 5}, {"origem", "morte"}}));
}

TEST(Creditos, LimparFilaVazia) {
  for (const char* origem : {"manual", "auto", "morte"}) {
    SCOPED_TRACE(origem);
    AmbienteState a;
    auto s = a.state();
    EXPECT_EQ(s->clear_queue(origem), 0u);
    EXPECT_EQ(a.resets.size(), 1u);
    // The reset is recorded for each origin even with nothing to clear, but only the manual one is
    // told to the panel.
    EXPECT_EQ(a.painel.size(), std::string(origem) == "manual" ? 1u : 0u);
    EXPECT_FALSE(std::filesystem::exists(a.arquivo("creditos.json")));
  }
}

TEST(Creditos, LimparSemDevolverNaoSalva) {
  AmbienteState a;
  a.mudar([](Json& c) { c["devolver_creditos_ao_limpar"] = false; });
  auto s = a.state();
  s->queue.put_nowait({"bia", "Bia", "glass", true, 0});
  s->queue.put_nowait({"bia", "Bia", "stone", true, 0});
  // Both requests carry a spent credit, so with the refund on Bia would get 2 back; with it off
  // there is no balance and nothing to save.
  EXPECT_EQ(s->clear_queue(), 2u);
  EXPECT_EQ(s->credits.valor("bia"), 0);
  EXPECT_FALSE(std::filesystem::exists(a.arquivo("creditos.json")));
}
