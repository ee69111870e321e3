// The panel's records of the live: numbering, the two columns and their bounds, the entries under
// a live event, the counters, and what goes on to the live summary and the modules.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"

namespace {

using json = nlohmann::ordered_json;
using principal::PN;

struct Painel : testing::Test {
  std::vector<std::string> resumo, modulos;
  void SetUp() override {
    {
      std::lock_guard lk(PN.PN_LOCK);
      PN.seq = 0;
      PN.eventos = json::array();
      PN.blocos_ev = json::array();
      PN.por_ev = json::object();
    }
    PN.n_presentes = PN.n_seguidores = PN.n_blocos = PN.n_livepix = 0;
    principal::resumo_evento_painel.ligar([this](const json& r) { resumo.push_back(r["tipo"].get<std::string>()); });
    principal::modulos_evento_painel.ligar([this](std::string_view ev, const json& r) {
      modulos.push_back(std::string(ev) + " " + r["tipo"].get<std::string>());
    });
  }
  void TearDown() override {
    principal::resumo_evento_painel.desligar();
    principal::modulos_evento_painel.desligar();
  }
};

TEST_F(Painel, NumeraGuardaEContaPorTipo) {
  auto r = principal::painel_evento("presente", 7, json{{"nick", "Ana"}, {"gift", "Rosa"}, {"user", "ana"}});
  EXPECT_EQ(r["id"], 1);
  EXPECT_EQ(r["tipo"], "presente");
  EXPECT_EQ(r["nick"], "Ana");
  principal::painel_evento("seguir", std::nullopt, json{{"nick", "Bia"}, {"simulado", true}});
  principal::painel_evento("bloco", std::nullopt, json{{"nick", "Cris"}, {"ok", true}});
  principal::painel_evento("bloco", std::nullopt, json{{"nick", "Cris"}, {"ok", "erro"}});
  principal::painel_evento("reset", std::nullopt, json{{"n", 2}, {"origem", "manual"}});
  principal::painel_evento("acao", 0, json{{"nome", "Lava"}, {"ok", true}, {"t", 5.0}});
  principal::painel_evento("presente", std::nullopt, json{{"user", "teste"}});
  principal::painel_evento("presente", std::nullopt, json{{"user", "x"}, {"demo", true}, {"teste", true}});
  {
    std::lock_guard lk(PN.PN_LOCK);
    ASSERT_EQ(PN.eventos.size(), 5u);
    ASSERT_EQ(PN.blocos_ev.size(), 3u);
    EXPECT_EQ(PN.blocos_ev[2]["tipo"], "reset");
    EXPECT_EQ(PN.eventos[2]["t"], 5.0);  // the caller's field wins
    EXPECT_EQ(PN.eventos.back()["id"], 8);
    ASSERT_EQ(PN.por_ev.size(), 1u);  // ev 0 and none enter nothing
    EXPECT_EQ(PN.por_ev["7"]["nick"], "Ana");
  }
  EXPECT_EQ(PN.n_presentes, 2);  // the demo record counts nowhere
  EXPECT_EQ(PN.n_seguidores, 1);
  EXPECT_EQ(PN.n_blocos, 1);     // only `ok` true
  // Test events are counted but stay out of the live summary; the demo record reaches nobody.
  EXPECT_EQ(resumo, std::vector<std::string>{"presente"});
  EXPECT_EQ(modulos, (std::vector<std::string>{"evento_tiktok presente", "evento_tiktok seguir", "evento_painel bloco",
                                               "evento_painel bloco", "evento_painel acao", "evento_tiktok presente"}));
}

TEST_F(Painel, ListasEPorEventoTemLimite) {
  for (int i = 1; i <= 401; ++i) principal::painel_evento("seguir", i, json{{"i", i}});
  std::lock_guard lk(PN.PN_LOCK);
  ASSERT_EQ(PN.eventos.size(), 301u);  // the 401st drops the oldest 100
  EXPECT_EQ(PN.eventos.front()["i"], 101);
  EXPECT_EQ(PN.eventos.back()["i"], 401);
  ASSERT_EQ(PN.por_ev.size(), 300u);
  EXPECT_EQ(PN.por_ev.begin().key(), "102");
}

// A snapshot reads the records and the counts under the panel lock: it must never see a gift
// whose count has not gone up yet.
TEST_F(Painel, RegistroEContagemMudamJuntos) {
  // The fixture's hooks record into plain lists: these writers run at once.
  principal::resumo_evento_painel.ligar([](const json&) {});
  principal::modulos_evento_painel.ligar([](std::string_view, const json&) {});
  std::atomic<bool> fim{false};
  std::atomic<long long> desencontros{0}, olhadas{0};
  std::thread leitor([&] {
    while (!fim) {
      std::lock_guard lk(PN.PN_LOCK);
      if (static_cast<long long>(PN.eventos.size()) != PN.n_presentes.load()) ++desencontros;
      ++olhadas;
    }
  });
  std::vector<std::thread> escritores;
  for (int t = 0; t < 3; ++t)
    escritores.emplace_back([] {
      for (int i = 0; i < 100; ++i) principal::painel_evento("presente", std::nullopt, json{{"user", "ana"}});
    });
  for (auto& e : escritores) e.join();
  fim = true;
  leitor.join();
  EXPECT_EQ(desencontros, 0) << "em " << olhadas << " olhadas";
  EXPECT_EQ(PN.n_presentes, 300);
}

TEST(EventoDeTeste, Regra) {
  EXPECT_TRUE(principal::_evento_de_teste(json{{"user", "teste"}}));
  EXPECT_FALSE(principal::_evento_de_teste(json{{"user", "Teste"}}));
  EXPECT_TRUE(principal::_evento_de_teste(json{{"simulado", true}}));
  EXPECT_TRUE(principal::_evento_de_teste(json{{"teste", 1}}));
  EXPECT_FALSE(principal::_evento_de_teste(json{{"teste", 0}, {"user", nullptr}}));
  EXPECT_FALSE(principal::_evento_de_teste(json::object()));
}

}  // namespace
