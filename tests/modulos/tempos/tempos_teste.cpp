/*
 * Checks how the chat timing settings are read, limited and saved. `_num` turns a loose JSON value
 * into a number within bounds or returns a fallback; the module tests then post to `salvar` and
 * compare the reply, the stored keys and the number of saves. Settings live in the context's
 * store, which tests also edit directly, as a person changing the file would. Values persist
 * between steps of a test, so the rows of a table can depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_versao.hpp"
#include "modulos/tempos/tempos.hpp"
#include "nucleo/json.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace tp = modulos::tempos;

TEST(Tempos, NumTabela) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    json v;
    std::string esperado;  // as JSON text, so 8 and 8.0 differ
  };
  // Whole values become integers before rounding, so 8.0 gives `8` while 7.96 rounds to `8.0`.
  // Rounding to one decimal follows the exact binary value: 3.25 is a true tie and goes to the
  // even 3.2, but 2.45 is stored slightly above the tie and gives 2.5. Infinity is clamped to a
  // bound, whereas NaN, null, containers and unreadable text give the fallback.
  const std::vector<Caso> casos = {
      {8, "8"},          {8.0, "8"},        {3.25, "3.2"},      {2.35, "2.4"},        {2.45, "2.5"},
      {7.96, "8.0"},     {"3.25", "3.2"},   {" 12 ", "12"},     {"1e1", "10"},        {true, "1"},
      {false, "0"},      {0, "0"},          {-5, "0"},          {99999, "100"},       {inf, "100"},
      {-inf, "0"},       {"inf", "100"},    {"-Infinity", "0"}, {"nan", "\"P\""},     {"NaN", "\"P\""},
      {nullptr, "\"P\""}, {"abc", "\"P\""}, {json::array(), "\"P\""}, {json::object(), "\"P\""}, {"", "\"P\""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(nucleo::dumps(tp::_num(c.v, 0, 100, "P")), c.esperado) << nucleo::dumps(c.v);
  // The fallback is returned as it is, never clamped.
  EXPECT_EQ(tp::_num(nullptr, 0, 100, 5000), json(5000));
}

struct TemposModulo : ::testing::Test {
  // `c` must stay declared before `m`, which is built from its context. Only the mode is stored,
  // so the times start at their defaults.
  teste::ContextoTeste c{json{{"modo_chat", "chunks"}}};
  tp::Modulo m{*c.ctx};
  json post(const json& corpo) { return *m.api_post("salvar", corpo); }
};

TEST_F(TemposModulo, EstadoListaOsQuatroModos) {
  json e = *m.api("estado", {});
  EXPECT_EQ(e["modo"], "chunks");
  EXPECT_EQ(e["ok"], true);
  std::vector<std::string> modos;
  for (const auto& [k, _] : e["modos"].items()) modos.push_back(k);
  // `ordered_json` keeps insertion order, so this checks the order of the modes as well as their
  // names.
  EXPECT_EQ(modos, (std::vector<std::string>{"chunks", "drops", "aleatorio", "comandos"}));
  EXPECT_EQ(e["modos"]["chunks"], (json{{"intervalo", 8}, {"cooldown", 20}, {"validade", 180}}));
  EXPECT_EQ(e["modos"]["comandos"], (json{{"intervalo", 5}, {"cooldown", 20}, {"validade", 120}}));
  // Each limit reads minimum, maximum, default: a drops interval runs from 2 to 120 and is 10 when
  // unset.
  EXPECT_EQ(e["limites"]["drops"]["intervalo"], json::array({2, 120, 10}));
  EXPECT_EQ(e["limites"]["chunks"]["cooldown"], json::array({0, 3600, 20}));
  EXPECT_FALSE(m.api("outra", {}));
  EXPECT_FALSE(m.api_post("outra", json::object()));
}

// The card's version moves with every setting it shows and stands while none changed, so an idle
// panel build skips it.
TEST_F(TemposModulo, VersaoDoEstadoSegueCadaMudanca) {
  // The first flag is true just in the rows that alter a shown setting. That includes a time of a
  // mode other than the current one, because the card lists all four. Saving 10 for drops changes
  // nothing, as it is already the default.
  teste::conferir_versoes(m, {
      {"nada", [] {}, false, true},
      {"o painel salva um tempo do modo atual", [&] { post({{"intervalo", 3}}); }, true, false},
      {"o modo muda nas configurações", [&] { c.store.alterar([](json& cfg) { cfg["modo_chat"] = "drops"; }); },
       true, false},
      {"um tempo de outro modo muda", [&] {
         c.store.alterar([](json& cfg) { cfg["aleatorio_cooldown_segundos"] = 45; });
       }, true, false},
      {"o painel salva o mesmo valor", [&] { post({{"modo", "drops"}, {"intervalo", 10}}); }, false, false},
      {"outra configuração muda", [&] { c.store.alterar([](json& cfg) { cfg["outra"] = 1; }); }, false, false},
  });
}

// The stored mode is matched without regard to case; unknown text, numbers and null all read as
// `chunks`.
TEST_F(TemposModulo, ModoAtual) {
  for (const auto& [v, modo] : std::vector<std::pair<json, std::string>>{
           {"Drops", "drops"}, {"COMANDOS", "comandos"}, {"voar", "chunks"}, {5, "chunks"}, {nullptr, "chunks"}}) {
    // A structured binding cannot be captured by a lambda in C++17, so the value gets a plain
    // variable first.
    const json valor = v;
    c.store.alterar([&](json& cfg) { cfg["modo_chat"] = valor; });
    EXPECT_EQ(m.modo(), modo) << nucleo::dumps(valor);
  }
}

TEST_F(TemposModulo, SalvarTabela) {
  struct Caso {
    json corpo;
    json esperado_cfg;  // keys that must hold these values afterwards
    json resposta_valores;
  };
  // Rows share one store. The first edits drops without making it the current mode, so the second,
  // which names no mode, writes the chunks key. Out-of-range values are clamped: `validade` false
  // is 0 and rises to 10. In the last row a mode of 0 counts as absent, and null and "nan" keep
  // the values left by the row before.
  const std::vector<Caso> casos = {
      {{{"modo", "DROPS"}, {"intervalo", "3.25"}},
       {{"drops_segundos", 3}},
       {{"intervalo", 3}, {"cooldown", 20}, {"validade", 180}}},
      {{{"intervalo", 2.25}}, {{"segundos_entre_pedidos", 2.2}}, {{"intervalo", 2.2}, {"cooldown", 20}, {"validade", 180}}},
      {{{"intervalo", 7.96}}, {{"segundos_entre_pedidos", 8.0}}, {{"intervalo", 8}, {"cooldown", 20}, {"validade", 180}}},
      {{{"intervalo", 0}, {"cooldown", -5}, {"validade", 99999}},
       {{"segundos_entre_pedidos", 1}, {"cooldown_por_pessoa_segundos", 0}, {"validade_pedido_segundos", 3600}},
       {{"intervalo", 1}, {"cooldown", 0}, {"validade", 3600}}},
      {{{"cooldown", true}, {"validade", false}},
       {{"cooldown_por_pessoa_segundos", 1}, {"validade_pedido_segundos", 10}},
       {{"intervalo", 1}, {"cooldown", 1}, {"validade", 10}}},
      {{{"modo", 0}, {"cooldown", nullptr}, {"validade", "nan"}, {"outra", 1}},
       {{"cooldown_por_pessoa_segundos", 1}, {"validade_pedido_segundos", 10}},
       {{"intervalo", 1}, {"cooldown", 1}, {"validade", 10}}},
  };
  for (const auto& caso : casos) {
    const int antes = c.salvos();
    json r = post(caso.corpo);
    EXPECT_EQ(r["ok"], true) << caso.corpo;
    EXPECT_EQ(r["valores"], caso.resposta_valores) << caso.corpo;
    json cfg = c.cfg();
    for (const auto& [k, v] : caso.esperado_cfg.items()) {
      // Compared as text because JSON equality treats 8 and 8.0 as equal; the reply check above
      // relies on that equality for the 7.96 row.
      EXPECT_EQ(nucleo::dumps(cfg[k]), nucleo::dumps(v)) << k;
    }
    // Each accepted post saves exactly once, even when no stored value changes.
    EXPECT_EQ(c.salvos(), antes + 1);
  }
  EXPECT_FALSE(c.cfg().contains("outra"));
}

TEST_F(TemposModulo, ModoInvalidoNaoSalva) {
  for (const json& modo : {json("voar"), json(5)}) {
    // The interval sent along is valid, but a wrong mode refuses the whole body before anything is
    // saved.
    EXPECT_EQ(post({{"modo", modo}, {"intervalo", 3}}), (json{{"ok", false}, {"erro", "Modo inválido."}}));
  }
  EXPECT_EQ(c.salvos(), 0);
}

TEST_F(TemposModulo, CorpoSemCamposSalvaIgual) {
  // A body that is not an object is treated as an empty one: accepted, saved once and with the
  // defaults in the reply.
  for (const json& corpo : {json::array({1, 2}), json::object(), json("x")}) {
    json r = post(corpo);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["valores"], (json{{"intervalo", 8}, {"cooldown", 20}, {"validade", 180}}));
  }
  EXPECT_EQ(c.salvos(), 3);
}

TEST_F(TemposModulo, ValorEditadoAMaoMostraPadraoAteTroca) {
  c.store.alterar([](json& cfg) { cfg["drops_cooldown_segundos"] = "muito"; });
  // Reading substitutes the default 20 without repairing the store, so the hand-written text
  // remains until a readable value replaces it.
  EXPECT_EQ(m.valores("drops")["cooldown"], 20);
  EXPECT_EQ(c.cfg()["drops_cooldown_segundos"], "muito");
  // An unreadable new value keeps the unreadable old one (nothing to store in its place).
  post({{"modo", "drops"}, {"cooldown", "?"}});
  EXPECT_EQ(c.cfg()["drops_cooldown_segundos"], "muito");
  post({{"modo", "drops"}, {"cooldown", 45}});
  EXPECT_EQ(c.cfg()["drops_cooldown_segundos"], 45);
}

}  // namespace
