// The gift announcement's texts: counts, cleaning, and JSON that hostile names cannot break.
#include <gtest/gtest.h>

#include "tests/nucleo/apoio_laco.hpp"
#include "principal/acoes/anuncio_presente.hpp"

using nlohmann::ordered_json;

TEST(AnuncioDePresente, TextosEComandos) {
  // The sound name has spaces at both ends, and the playsound line below expects them gone.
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

  // A single gift drops the counter: 5 gives "Coração x5", 1 gives just "Rosa".
  auto um = principal::montar_anuncio_presente(cfg, "Ana", "Rosa", 1);
  EXPECT_EQ(um.texto, "Rosa - obrigado por enviar!");
}

TEST(AnuncioDePresente, ConfiguracaoSemSomOuFoguetes) {
  // null means no sound, as everywhere else (it once went out as "playsound None").
  for (const ordered_json& som : {ordered_json(""), ordered_json("   "), ordered_json(nullptr)}) {
    auto a = principal::montar_anuncio_presente({{"jogador", "P"}, {"som", som}, {"foguetes_presente", 0}},
                                                "n", "g", 1);
    // The one command left is the tellraw; leaving out the sound must not take the chat line with
    // it.
    EXPECT_EQ(a.comandos.size(), 1u);
    EXPECT_EQ(a.foguetes, 0);
  }
  // Absent keys differ from null and 0: without them the default pickup sound plays and one rocket
  // goes up.
  auto padrao = principal::montar_anuncio_presente({{"jogador", "P"}}, "n", "g", 1);
  ASSERT_EQ(padrao.comandos.size(), 2u);
  EXPECT_EQ(padrao.comandos[1], "playsound minecraft:entity.experience_orb.pickup master P ~ ~ ~ 1 1");
  EXPECT_EQ(padrao.foguetes, 1);
}

TEST(AnuncioDePresente, NomesHostisViramJsonValido) {
  struct Caso {
    std::string nick, gift, nome_esperado, presente_esperado;
  };
  // A nick of only control characters and a zero-width space has nothing left after cleaning and
  // becomes "alguém"; 30 letters are cut to 24; quotes, braces and backslashes stay in the name,
  // so they must be escaped, not removed.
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
    // `parse` throws on broken JSON or trailing text. A nick that slipped an extra element into
    // the chat array would still parse, and the checks on chat[0] and chat[1] catch that.
    auto chat = ordered_json::parse(a.comandos.at(0).substr(std::string("tellraw P ").size()));
    EXPECT_EQ(titulo["text"], c.nome_esperado);
    EXPECT_EQ(subtitulo["text"], c.presente_esperado + " x3 - obrigado por enviar!");
    EXPECT_EQ(chat[0], titulo);
    EXPECT_EQ(chat[1]["text"], " enviou " + c.presente_esperado + " x3");
    for (const std::string* s : {&a.titulo, &a.subtitulo, &a.comandos[0]})
      for (unsigned char ch : *s) EXPECT_LT(ch, 0x80) << *s;
  }
  auto emoji = principal::montar_anuncio_presente({{"jogador", "P"}}, "😀", "g", 1);
  EXPECT_EQ(emoji.titulo, R"({"text": "\ud83d\ude00", "color": "gold", "bold": true})");
}

TEST(AnuncioDePresente, TudoComecaJuntoETerminaJunto) {
  teste::LacoManual l;
  std::vector<std::string> eventos;
  principal::ServicosAnuncio s;
  s.segundos_do_aviso = [] { return 1.5; };
  s.mostrar_aviso = [&](const principal::AnuncioPresente& a, double seg) -> nucleo::awaitable<void> {
    eventos.push_back("aviso " + a.nome + " " + std::to_string(seg).substr(0, 3));
    co_await nucleo::dormir(seg);
    eventos.push_back("aviso fim");
  };
  s.run_cmd = [&](std::string c) -> nucleo::awaitable<void> {
    eventos.push_back(c.substr(0, c.find(' ')));
    // The sleep puts the playsound failure at 0.1 s, well inside the 1.5 s notice, so the
    // announcement has to survive it while the notice is still up.
    co_await nucleo::dormir(0.1);
    if (c.rfind("playsound", 0) == 0) throw std::runtime_error("sem resposta");
  };
  s.lancar_foguetes = [&](std::int64_t n) -> nucleo::awaitable<void> {
    eventos.push_back("foguetes " + std::to_string(n));
    co_return;
  };
  bool fim = false;
  const ordered_json cfg = {{"jogador", "P"}, {"foguetes_presente", 3}};
  l.iniciar([&]() -> nucleo::awaitable<void> {
    co_await principal::announce_gift(cfg, "Ana", "Rosa", 2, s);
    fim = true;
  });
  // Everything started before the notice ended.
  EXPECT_EQ(eventos, (std::vector<std::string>{"aviso Ana 1.5", "tellraw", "playsound", "foguetes 3"}));
  // At 1.0 s both commands are over, one of them by exception, and the notice has 0.5 s to go, so
  // `fim` stays false until the longest part ends.
  l.avancar(1.0);
  EXPECT_FALSE(fim);
  l.avancar(0.5);
  EXPECT_TRUE(fim);  // a failed command did not stop the announcement
  EXPECT_EQ(eventos.back(), "aviso fim");
}
