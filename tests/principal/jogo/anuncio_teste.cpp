#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "principal/jogo/anuncio.hpp"

namespace {

using json = nlohmann::ordered_json;

// Read once and kept: the loops below iterate over parts of it (a temporary would be gone).
const json& tabelas() {
  static const json t = [] {
    std::ifstream f(std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "canal_jogo" / "tabelas.json");
    return json::parse(f);
  }();
  return t;
}

TEST(Anuncio, ComandosIguaisAosDoOraculo) {
  for (const json& caso : tabelas()["anuncio"]) {
    SCOPED_TRACE(caso["nick"].get<std::string>() + " / " + caso.at("cfg").dump());
    principal::Anuncio a = principal::build_announce_commands(
        caso["cfg"], caso["nick"].get<std::string>(), caso["bloco"].get<std::string>());
    EXPECT_EQ(json(a.stages), caso["esperado"]["stages"]);
    EXPECT_EQ(json(a.rest), caso["esperado"]["rest"]);
  }
}

TEST(Anuncio, ExemploDoTituloByteAByte) {
  json cfg = {{"jogador", "Jogador1"}, {"segundos_titulo_bloco", 5}};
  auto a = principal::build_announce_commands(cfg, "gamer_77", "T\u00e1buas de carvalho");
  ASSERT_EQ(a.stages.size(), 3u);
  EXPECT_EQ(a.stages[1][0],
            R"(title Jogador1 title {"text": "T\u00e1buas de carvalho", "color": "aqua", "bold": true})");
  ASSERT_EQ(a.rest.size(), 2u);  // `som` absent: no sound
  EXPECT_EQ(a.rest[1],
            R"(tellraw Jogador1 [{"text": "T\u00e1buas de carvalho", "color": "aqua", "bold": true}, )"
            R"({"text": " que ", "color": "gray"}, {"text": "gamer_77", "color": "yellow"}, )"
            R"({"text": " pediu", "color": "gray"}])");
}

TEST(Anuncio, SemSomQuandoAusenteOuNulo) {
  for (json som : {json(nullptr), json("")}) {
    json cfg = {{"jogador", "J"}, {"som", som}};
    auto a = principal::build_announce_commands(cfg, "n", "b");
    for (const auto& c : a.rest) EXPECT_EQ(c.rfind("playsound", 0), std::string::npos) << c;
  }
  json sem = {{"jogador", "J"}};
  EXPECT_EQ(principal::build_announce_commands(sem, "n", "b").rest.size(), 2u);
}

TEST(Anuncio, FalhaSemJogadorOuComTempoInvalido) {
  EXPECT_ANY_THROW(principal::build_announce_commands(json::object(), "n", "b"));
  json cfg = {{"jogador", "J"}, {"segundos_titulo_bloco", "cinco"}};
  EXPECT_ANY_THROW(principal::build_announce_commands(cfg, "n", "b"));
  cfg["tipo_aviso"] = "barra";  // the action-bar form does not read the title time
  EXPECT_NO_THROW(principal::build_announce_commands(cfg, "n", "b"));
}

TEST(Anuncio, JogadorComEspacoVaiEntreAspas) {
  json cfg = {{"jogador", "Meu Nick"}, {"aviso_no_chat", false}, {"som", ""},
              {"avisar_na_tela", true}, {"tipo_aviso", "barra"}};
  auto a = principal::build_announce_commands(cfg, "n", "b");
  EXPECT_EQ(a.stages.at(0).at(0), R"(title "Meu Nick" actionbar {"text": "n pediu: b"})");
}

TEST(Anuncio, TimesTitulo) {
  for (const json& caso : tabelas()["times_titulo"]) {
    json cfg = {{"segundos_titulo_bloco", caso["segundos"]}};
    EXPECT_EQ(principal::times_titulo(cfg), caso["esperado"].get<std::string>()) << caso.dump();
  }
  EXPECT_EQ(principal::times_titulo(json::object()), "5 80 15");
}

TEST(Anuncio, CleanNick) {
  struct Caso {
    std::string entrada, saida;
  } casos[] = {
      {"", "alguém"},
      {"\x01\x02\x7f", "alguém"},
      // A name opens no data: blanks, braces and brackets in front go, the rest stays.
      {"   ", "alguém"},
      {"{Tags:[\"x\"],Command:\"op x\"}", "Tags:[\"x\"],Command:\"op x"},  // and cut at 24
      {" [{ Ana {x}", "Ana {x}"},
      {"a\tb\u200bc\u00a0d\u2028e", "abcde"},
      {std::string(30, 'x'), std::string(24, 'x')},
      {"ação \U0001F600", "ação \U0001F600"},
      {"\uE000priv\u0378", "priv"},  // private use and unassigned go
  };
  for (const auto& c : casos) EXPECT_EQ(principal::clean_nick(c.entrada), c.saida) << c.entrada;
  std::string emojis;
  for (int i = 0; i < 30; ++i) emojis += "\U0001F600";
  std::string vinte_e_quatro;
  for (int i = 0; i < 24; ++i) vinte_e_quatro += "\U0001F600";
  EXPECT_EQ(principal::clean_nick(emojis), vinte_e_quatro);
}

}  // namespace
