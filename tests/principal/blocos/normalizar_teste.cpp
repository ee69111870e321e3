// norm and loose_key: the worked table, and CPython's unicodedata as the oracle over every
// shipped block name and a few thousand chat-like random strings.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "principal/blocos/normalizar.hpp"

using principal::loose_key;
using principal::norm;

TEST(Norm, TabelaDeExemplos) {
  struct Caso {
    const char* entrada;
    const char* n;
    const char* solta;
  };
  const Caso casos[] = {
      {"Bloco de Diamante!!", "bloco de diamante", "diamante"},
      {"blocos de diamantes", "blocos de diamantes", "diamante"},
      {"bloco diamante", "bloco diamante", "diamante"},
      {"  Lã   Branca  ", "la branca", "la branca"},
      {"minecraft:oak_planks", "minecraft oak planks", "minecraft oak plank"},
      {"Pedra\u2014Lisa", "pedra lisa", "pedra lisa"},
      {"pedras lisas", "pedras lisas", "pedra lisa"},
      {"Cabeça do Wither", "cabeca do wither", "cabeca wither"},
      {"Tábuas de carvalho", "tabuas de carvalho", "tabua carvalho"},
      {"um bloco de areia", "um bloco de areia", "areia"},
      {"os blocos", "os blocos", ""},
      {"gás", "gas", "gas"},
      {"ovos", "ovos", "ovo"},
      {"mass", "mass", "mas"},
      {"AÇÃO", "acao", "acao"},
      {"ｄｉａｍａｎｔｅ", "diamante", "diamante"},
      {"x²", "x2", "x2"},
      {"½", "1 2", "1 2"},
      {"Straße", "stra e", "stra e"},
      {"🔥ouro🔥", "ouro", "ouro"},
      {"", "", ""},
      {"pedra do nether", "pedra do nether", "pedra nether"},
      {"\u0130STANBUL", "istanbul", "istanbul"},
      {"a\t\n,;  b", "a b", "b"},
      {"!!! ... 🔥", "", ""},
      {"\uFB01o", "fio", "fio"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(norm(c.entrada), c.n) << c.entrada;
    EXPECT_EQ(loose_key(c.entrada), c.solta) << c.entrada;
  }
  // A loose key of a loose key may shorten again; callers apply it once.
  EXPECT_EQ(loose_key("bosss"), "boss");
  EXPECT_EQ(loose_key(loose_key("bosss")), "bos");
}

TEST(Norm, IgualAoOraculoDoPython) {
  std::ifstream f(VANTIRO_TESTES_FIXTURES "/norm/casos.json");
  ASSERT_TRUE(f) << "fixture missing";
  auto j = nlohmann::json::parse(f);
  const auto& casos = j.at("casos");
  ASSERT_GT(casos.size(), 4000u);
  int falhas = 0;
  for (const auto& c : casos) {
    const auto e = c[0].get<std::string>();
    const auto n = norm(e);
    if (n != c[1].get<std::string>() || loose_key(e) != c[2].get<std::string>()) {
      ADD_FAILURE() << "entrada " << nlohmann::json(e).dump() << ": norm " << nlohmann::json(n).dump()
                    << " esperado " << c[1].dump() << ", loose " << loose_key(e) << " esperado " << c[2];
      if (++falhas > 20) break;
    }
    // Normalising twice changes nothing.
    EXPECT_EQ(norm(n), n);
  }
}
