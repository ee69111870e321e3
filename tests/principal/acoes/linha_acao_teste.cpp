// Command lines of an action: guard prefixes and placeholders, with hostile names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "principal/jogo/guarda.hpp"
#include "principal/acoes/linha_acao.hpp"

namespace {
const std::string GUARDA_STEVE = "execute as Steve at @s run ";
const std::optional<std::string> SEL_LINHA = "@e[type=minecraft:marker,tag=tfqan1,limit=1]";
const nlohmann::ordered_json CFG_STEVE = {{"jogador", "Steve"}};

std::string preencher(std::string_view texto, std::string_view nick = "Ana",
                      std::string_view user = "ana_1", std::string_view gift = "Rosa",
                      const principal::Sorteio& s = principal::sorteio_uniforme) {
  return principal::fill_placeholders(CFG_STEVE, texto, nick, user, gift, 3, 5, "Fogo", 42, s);
}
}  // namespace

TEST(LinhaDeAcao, Prefixos) {
  struct Caso {
    std::string linha, esperado;
  };
  for (const auto& c : std::vector<Caso>{
           {"say oi", "say oi"},
           {"!   say oi", GUARDA_STEVE + "say oi"},
           {"!", GUARDA_STEVE},
           {"!chunk fill ~ ~ ~ ~1 ~1 ~1 stone", GUARDA_STEVE + "execute at " + *SEL_LINHA + " run fill ~ ~ ~ ~1 ~1 ~1 stone"},
           {"!chunk    say x ", GUARDA_STEVE + "execute at " + *SEL_LINHA + " run say x"},
           {"!chunk\tsay x", GUARDA_STEVE + "chunk\tsay x"},
           {"!CHUNK say x", GUARDA_STEVE + "CHUNK say x"},
           {" !say", " !say"},
       }) {
    SCOPED_TRACE(c.linha);
    EXPECT_EQ(principal::compilar_linha_com_guarda(GUARDA_STEVE, c.linha, SEL_LINHA), c.esperado);
  }
  EXPECT_THROW(principal::compilar_linha_com_guarda(GUARDA_STEVE, "!chunk say x", std::nullopt), std::invalid_argument);
}

TEST(LinhaDeAcao, PrefixoDaGuardaDaConfiguracao) {
  const std::string guarda = principal::guard_prefix(CFG_STEVE);
  EXPECT_EQ(guarda.substr(guarda.size() - 4), "run ");
  EXPECT_EQ(principal::compile_action_line(CFG_STEVE, "!say oi", SEL_LINHA), guarda + "say oi");
  EXPECT_EQ(principal::compile_action_line(CFG_STEVE, "say oi", std::nullopt), "say oi");
}

TEST(LinhaDeAcao, MarcadoresSimples) {
  EXPECT_EQ(preencher("{id} {nickname} {username} {presente} {quantidade} {moedas} {sorteado} {jogador} PLAYERNAME"),
            "42 Ana ana_1 Rosa 3 5 Fogo Steve Steve");
  EXPECT_EQ(preencher("x{nickname}y{Nickname}{outro}{rnd}"), "xAnay{Nickname}{outro}{rnd}");
  EXPECT_EQ(principal::fill_placeholders(CFG_STEVE, "[{sorteado}]", "a", "b", "c", 1, 0, "", 1), "[]");
}

// Names from viewers and peers never break out of the command or the JSON text they land in.
TEST(LinhaDeAcao, NomesHostis) {
  const std::string apo = "\xE2\x80\x99";
  struct Caso {
    const char* nome;
    std::string nick, user, gift, texto, esperado;
  };
  const std::string trinta(30, 'x');
  const std::vector<Caso> casos = {
      {"aspas e barras somem depois do nome reserva", "\"\\\"\\", "\"\\", "\"\\", "[{nickname}|{username}|{presente}]", "[||]"},
      {"apostrofo tipografico", "d'Ana", "o'k", "Rosa d'Ouro", "{nickname} {username} {presente}",
       "d" + apo + "Ana o" + apo + "k Rosa d" + apo + "Ouro"},
      {"corte em 24 antes das aspas", std::string(20, 'a') + "\"\"\"\"bbbb", "u", "g", "{nickname}", std::string(20, 'a')},
      {"handle sem limite", "n", trinta, "g", "{username}", trinta},
      {"presente com o mesmo limite", "n", "u", trinta, "{presente}", std::string(24, 'x')},
      {"controles e espacos largos", "A\x01\n\xC2\xA0" "B\xE2\x80\x8B", "u\x07\t", "R\x1bose", "{nickname}|{username}|{presente}", "AB|u|Rose"},
      // A person without a visible name is "alguém"; a gift without one has no name at all.
      {"so invisiveis", "\x01\x02", "\x01", "\x01", "{nickname}|{username}|{presente}", "algu\xC3\xA9m||"},
      {"presente vazio", "n", "u", "", "[{presente}]", "[]"},
      {"nome nao expande rnd nem id", "{rnd:a,b}{id}", "{id}", "{rnd:x}", "{nickname}/{username}/{presente}", "{rnd:a,b}{id}/{id}/{rnd:x}"},
      {"nome com jogador vira o jogador", "{jogador}PLAYERNAME", "u", "g", "{nickname}", "SteveSteve"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(preencher(c.texto, c.nick, c.user, c.gift), c.esperado);
  }
}

TEST(LinhaDeAcao, EscolhasAleatorias) {
  std::set<std::string> vistos;
  for (int i = 0; i < 200; ++i) vistos.insert(preencher("{rnd:1,5}"));
  EXPECT_EQ(vistos, (std::set<std::string>{"1", "5"}));

  // Each occurrence draws on its own, left to right; pieces are trimmed.
  std::vector<std::size_t> roteiro = {2, 0};
  std::size_t k = 0;
  principal::Sorteio s = [&](std::size_t n) {
    EXPECT_EQ(n, 3u);
    return roteiro.at(k++);
  };
  EXPECT_EQ(preencher("give @p {rnd: a , b ,c } {rnd:x,y,z}", "n", "u", "g", s), "give @p c x");

  struct Caso {
    std::string texto, esperado;
  };
  for (const auto& c : std::vector<Caso>{{"[{rnd:}]", "[]"},
                                         {"[{rnd:  so }]", "[so]"},
                                         {"{rnd:a{b}", "{rnd:a{b}"},
                                         {"{rnd:a{rnd:b}", "{rnd:ab"},
                                         {"{rnd:a", "{rnd:a"}}) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(preencher(c.texto), c.esperado);
  }
}
