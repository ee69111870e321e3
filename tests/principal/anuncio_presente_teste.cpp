// The gift announcement's texts: counts, cleaning, and JSON that hostile names cannot break.
#include <gtest/gtest.h>

#include "principal/anuncio_presente.hpp"

using nlohmann::ordered_json;

// Builds a gift announcement from settings, a giver, a gift and a count, then checks every text it
// yields. The title and subtitle are JSON in pure ASCII, while texto stays plain UTF-8. The
// commands come in a fixed order, the chat line first and the sound after it if there is one, so
// the tests read them by index. Exact strings are compared where the escaping matters, and parsed
// JSON where names could break it.
TEST(AnuncioDePresente, TextosEComandos) {
  const ordered_json cfg = {{"jogador", "Steve"}, {"som", " minecraft:x "}, {"foguetes_presente", 2}};
  auto a = principal::montar_anuncio_presente(cfg, "Ana", "Coração", 5);
  EXPECT_EQ(a.titulo, R"({"text": "Ana", "color": "gold", "bold": true})");
  EXPECT_EQ(a.subtitulo, R"({"text": "Cora\u00e7\u00e3o x5 - obrigado por enviar!", "color": "yellow"})");
  EXPECT_EQ(a.texto, "Coração x5 - obrigado por enviar!");
  EXPECT_EQ(a.nome, "Ana");
  ASSERT_EQ(a.comandos.size(), 2u);
  EXPECT_EQ(a.comandos[0],
            R"(tellraw Steve [{"text": "Ana", "color": "gold", "bold": true}, )"
            R"({"text": " enviou Cora\u00e7\u00e3o x5", "color": "yellow"}])");
  EXPECT_EQ(a.comandos[1], "playsound minecraft:x master Steve ~ ~ ~ 1 1");
  EXPECT_EQ(a.foguetes, 2);

  // A count of 1 drops the " x1" suffix.
  auto um = principal::montar_anuncio_presente(cfg, "Ana", "Rosa", 1);
  EXPECT_EQ(um.texto, "Rosa - obrigado por enviar!");
}

TEST(AnuncioDePresente, ConfiguracaoSemSomOuFoguetes) {
  // A blank sound, even one made of spaces, drops the playsound command; a missing key falls back
  // to the default sound instead.
  for (const ordered_json& som : {ordered_json(""), ordered_json("   ")}) {
    auto a = principal::montar_anuncio_presente({{"jogador", "P"}, {"som", som}, {"foguetes_presente", 0}},
                                                "n", "g", 1);
    EXPECT_EQ(a.comandos.size(), 1u);
    EXPECT_EQ(a.foguetes, 0);
  }
  auto padrao = principal::montar_anuncio_presente({{"jogador", "P"}}, "n", "g", 1);
  ASSERT_EQ(padrao.comandos.size(), 2u);
  EXPECT_EQ(padrao.comandos[1], "playsound minecraft:entity.experience_orb.pickup master P ~ ~ ~ 1 1");
  EXPECT_EQ(padrao.foguetes, 1);
}

TEST(AnuncioDePresente, NomesHostisViramJsonValido) {
  struct Caso {
    std::string nick, gift, nome_esperado, presente_esperado;
  };
  // Control and zero-width characters leave nothing, so the fallback name appears; 30 letters are
  // cut to 24; quotes and backslashes must survive as text.
  for (const auto& c : std::vector<Caso>{
           {"\x01\x02\xE2\x80\x8B", "um presente", "alguém", "um presente"},
           {std::string(30, 'n'), std::string(30, 'g'), std::string(24, 'n'), std::string(24, 'g')},
           {"a\"}, {\"text\":\"x", "b\\\"]", "a\"}, {\"text\":\"x", "b\\\"]"},
           {"😀 Zé", "🌹", "😀 Zé", "🌹"},
       }) {
    SCOPED_TRACE(c.nick);
    auto a = principal::montar_anuncio_presente({{"jogador", "P"}, {"som", ""}}, c.nick, c.gift, 3);
    auto titulo = ordered_json::parse(a.titulo);
    auto subtitulo = ordered_json::parse(a.subtitulo);
    auto chat = ordered_json::parse(a.comandos.at(0).substr(std::string("tellraw P ").size()));
    EXPECT_EQ(titulo["text"], c.nome_esperado);
    EXPECT_EQ(subtitulo["text"], c.presente_esperado + " x3 - obrigado por enviar!");
    EXPECT_EQ(chat[0], titulo);
    EXPECT_EQ(chat[1]["text"], " enviou " + c.presente_esperado + " x3");
    // One byte of 0x80 or above would mean a character went out unescaped.
    for (const std::string* s : {&a.titulo, &a.subtitulo, &a.comandos[0]})
      for (unsigned char ch : *s) EXPECT_LT(ch, 0x80) << *s;
  }
  // An emoji beyond four hex digits needs a surrogate pair.
  auto emoji = principal::montar_anuncio_presente({{"jogador", "P"}}, "😀", "g", 1);
  EXPECT_EQ(emoji.titulo, R"({"text": "\ud83d\ude00", "color": "gold", "bold": true})");
}
