// The cage's command texts and its action line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programa/modos/jaula/jaula_logica.hpp"

namespace {

namespace JL = programa::jaula_logica;

// Each line goes through both ler_linha and ehjaula, so the parser and the yes/no check are held
// to the same verdict: ehjaula must accept exactly the lines from which ler_linha gets a time.
TEST(JaulaLogica, LinhaDaJaula) {
  struct Caso {
    std::string linha;
    // Empty means the line must be refused, which is different from a time that is accepted and
    // then clamped.
    std::optional<double> seg;
  };
  // Accepted times are clamped to 1 to 1800 seconds: "0" and "0,2" become 1, and "99999" becomes
  // 1800. A minus sign, an exponent or a unit glued to the number is refused instead. One trailing
  // word of letters is tolerated, but "grade2" or a second extra word is not.
  const Caso casos[] = {
      {"@jaula 30", 30.0},          {"  @JAULA   45  ", 45.0},  {"@jaula 2,5", 2.5},
      {"@jaula 2.5", 2.5},          {"@jaula 30 bedrock", 30.0}, {"@jaula 30 s", 30.0},
      {"@jaula 0", 1.0},            {"@jaula 0,2", 1.0},         {"@jaula 99999", 1800.0},
      {"@jaula", std::nullopt},     {"@jaula trinta", std::nullopt}, {"@jaula -5", std::nullopt},
      {"@jaula 30s", std::nullopt}, {"@jaula 1e3", std::nullopt},    {"@jaula 30 grade extra", std::nullopt},
      {"@jaula 30 grade2", std::nullopt}, {"@jaulas 30", std::nullopt}, {"x @jaula 30", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    auto r = JL::ler_linha(c.linha);
    EXPECT_EQ(r.has_value(), c.seg.has_value());
    EXPECT_EQ(JL::ehjaula(c.linha), c.seg.has_value());
    // Both sides must hold a value before they are dereferenced; a mismatch has already been
    // reported by the has_value check.
    if (r && c.seg) {
      EXPECT_DOUBLE_EQ(r->first, *c.seg);
      // The trailing word does not choose the material: "@jaula 30 bedrock" still yields "grade".
      EXPECT_EQ(r->second, "grade");
    }
  }
}

TEST(JaulaLogica, ComandosDaJaula) {
  // The tag is a base for two markers: the suffix "v" marks where the player stood and "c" the
  // base of the cage. The other command builders find both places again from this text alone.
  const std::string T = "qzvjabcn2";
  auto prep = JL::comandos_preparar(T, "Jogador_1");
  ASSERT_EQ(prep.size(), 5u);
  // This marker takes the player's exact, unaligned position, because comandos_voltar later
  // teleports back to it.
  EXPECT_EQ(prep[0], "execute at Jogador_1 run summon minecraft:marker ~ ~ ~ {Tags:[\"qzv_jaula\",\"qzvjabcn2v\"]}");
  // align floors the coordinates before the offset, so the cage sits on the block grid. A player
  // at x 10.7, y 64.3 gives a marker at x 10.5, y 79.
  EXPECT_EQ(prep[1],
            "execute at Jogador_1 align xyz positioned ~0.5 ~15 ~0.5 run summon minecraft:marker ~ ~ ~ "
            "{Tags:[\"qzv_jaula\",\"qzvjabcn2c\"]}");
  // distance=0.. confines the selector to the dimension named, so the line does nothing elsewhere.
  // A marker at 117 or higher drops to 116, and the cage, which reaches four blocks above its
  // marker, then tops out at 120.
  EXPECT_EQ(prep[3],
            "execute in minecraft:the_nether as @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1,distance=0..] at @s "
            "if entity @s[y=117,dy=4096] run tp @s ~ 116 ~");
  // The second argument has no effect on the commands built.
  EXPECT_EQ(JL::comandos_construir(T, "qualquer"), JL::comandos_construir(T));
  // hollow writes a shell of 5 by 5 by 5 bars and clears the 3 by 3 by 3 space inside it.
  EXPECT_EQ(JL::comandos_construir(T)[0],
            "execute at @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1] run fill ~-2 ~ ~-2 ~2 ~4 ~2 "
            "minecraft:iron_bars hollow");
  // The floor of bars lies at the marker's own height, so the player enters one block above it.
  EXPECT_EQ(JL::comando_entrar(T, "Jogador_1"),
            "execute at @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1] run tp Jogador_1 ~ ~1 ~");
  auto manter = JL::comandos_manter(T, "Jogador_1");
  ASSERT_EQ(manter.size(), 8u);
  EXPECT_NE(manter[1].find("kill @e[type=minecraft:tnt_minecart,distance=..9]"), std::string::npos);
  // Replacing just air refills gaps in this wall and leaves any other block standing there. The
  // range ~1 to ~3 is the wall between floor and roof.
  EXPECT_NE(manter[5].find("fill ~-2 ~1 ~-2 ~-2 ~3 ~2 minecraft:iron_bars replace minecraft:air"), std::string::npos);
  // A volume with dx, dy and dz of 2 spans three blocks, the size of the inside. The player is
  // teleported when outside it, and 1.5 from its corner is its middle.
  EXPECT_NE(manter[7].find("unless entity @a[name=Jogador_1,dx=2,dy=2,dz=2] positioned ~1.5 ~ ~1.5 run tp Jogador_1 ~ ~ ~"),
            std::string::npos);
  // Cleaning removes the markers and touches no blocks. comandos_desfazer and comandos_voltar
  // locate themselves by these markers, so they have to run before this.
  EXPECT_EQ(JL::comandos_limpar(T),
            (std::vector<std::string>{"kill @e[type=minecraft:marker,tag=qzvjabcn2c]",
                                      "kill @e[type=minecraft:marker,tag=qzvjabcn2v]"}));
  EXPECT_EQ(JL::comandos_aviso_livre("Jogador_1"),
            std::vector<std::string>{
                "title Jogador_1 actionbar [{\"text\": \"\"}, {\"text\": \"Livre!\", \"color\": \"green\", \"bold\": true}]"});
}

TEST(JaulaLogica, AvisosEContagem) {
  // The quotes in the name check the JSON escaping, and the empty gift selects the " te prendeu"
  // wording.
  auto preso = JL::comandos_aviso_preso("Jogador_1", "Ana \"A\"", "", 3.5);
  ASSERT_EQ(preso.size(), 4u);
  EXPECT_EQ(preso[0], "title Jogador_1 times 5 50 10");
  EXPECT_EQ(preso[1],
            "title Jogador_1 subtitle [{\"text\": \"\"}, {\"text\": \"Ana \\\"A\\\"\", \"color\": \"gold\", \"bold\": "
            "true}, {\"text\": \" te prendeu\", \"color\": \"yellow\", \"bold\": false}]");
  EXPECT_EQ(preso[2],
            "title Jogador_1 title [{\"text\": \"\"}, {\"text\": \"VOCÊ FOI PRESO!\", \"color\": \"red\", \"bold\": true}]");
  // The time is shown in whole seconds, with halves going to the even number: 3.5 reads 4s here,
  // while 2.5 below reads 2s.
  EXPECT_NE(preso[3].find("\" prendeu Jogador_1 na jaula por 4s!\""), std::string::npos);
  EXPECT_NE(JL::comandos_aviso_preso("J", "A", "", 2.5)[3].find("por 2s!"), std::string::npos);

  struct Caso {
    double restam;
    std::string numero;
    // The pitch of the countdown sound; empty means that no sound command is expected.
    std::optional<std::string> tom;
  };
  // Above 10 the number is white and silent. From 10 down it is red with pitch 1.5, and from 3
  // down the pitch is 2.0. Fractions are cut, not rounded, so 9.7 shows 9s.
  const Caso casos[] = {{11, "{\"text\": \"11s\", \"color\": \"white\"", std::nullopt},
                        {10, "{\"text\": \"10s\", \"color\": \"red\"", "1.5"},
                        {4, "\"4s\"", "1.5"},
                        {3, "\"3s\"", "2.0"},
                        {1, "\"1s\"", "2.0"},
                        {9.7, "\"9s\"", "1.5"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.restam);
    auto v = JL::comandos_contagem("Jogador_1", c.restam);
    // The sound is a fourth command appended after the three for the title, so the earlier indexes
    // hold in both cases.
    ASSERT_EQ(v.size(), c.tom ? 4u : 3u);
    EXPECT_NE(v[2].find(c.numero), std::string::npos) << v[2];
    // Leaving out the name gives "Alguém".
    EXPECT_NE(v[1].find("\"Alguém\""), std::string::npos);
    if (c.tom) {
      EXPECT_EQ(v[3], "execute at Jogador_1 run playsound minecraft:block.note_block.pling master Jogador_1 ~ ~ ~ 1 " + *c.tom);
    }
  }
  // An empty name passed explicitly is kept as empty text; the default covers just the omitted
  // argument.
  auto com_presente = JL::comandos_contagem("J", 5, "", "Rosa");
  EXPECT_NE(com_presente[1].find("{\"text\": \"\", \"color\": \"gold\", \"bold\": true}, {\"text\": \" mandou \""),
            std::string::npos);
}

TEST(JaulaLogica, VoltarDesfazerLimitesEAvisoComPresente) {
  const std::string T = "qzvjabcn2";
  // The teleport comes first, then six seconds of slow falling with its particles hidden.
  EXPECT_EQ(JL::comandos_voltar(T, "Jogador_1"),
            (std::vector<std::string>{
                "execute at @e[type=minecraft:marker,tag=qzvjabcn2v,limit=1] run tp Jogador_1 ~ ~ ~",
                "effect give Jogador_1 minecraft:slow_falling 6 0 true"}));
  // Two filtered fills remove bedrock and iron bars within the cage's bounds, so other blocks
  // found there survive.
  EXPECT_EQ(JL::comandos_desfazer(T),
            (std::vector<std::string>{
                "execute at @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1] run fill ~-2 ~ ~-2 ~2 ~4 ~2 minecraft:air "
                "replace minecraft:bedrock",
                "execute at @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1] run fill ~-2 ~ ~-2 ~2 ~4 ~2 minecraft:air "
                "replace minecraft:iron_bars"}));
  const auto prep = JL::comandos_preparar(T, "Jogador_1");
  // The height limit differs by dimension: 314 leaves the cage's top at 318 here, and 250 leaves
  // it at 254 in the End.
  EXPECT_EQ(prep[2],
            "execute in minecraft:overworld as @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1,distance=0..] at @s "
            "if entity @s[y=315,dy=4096] run tp @s ~ 314 ~");
  EXPECT_EQ(prep[4],
            "execute in minecraft:the_end as @e[type=minecraft:marker,tag=qzvjabcn2c,limit=1,distance=0..] at @s "
            "if entity @s[y=251,dy=4096] run tp @s ~ 250 ~");
  // A gift changes the subtitle to sender, " mandou " and gift name, while the public line keeps
  // its " prendeu" wording.
  const auto preso = JL::comandos_aviso_preso("Jogador_1", "Ana", "Rosa", 30.0);
  ASSERT_EQ(preso.size(), 4u);
  EXPECT_EQ(preso[1],
            "title Jogador_1 subtitle [{\"text\": \"\"}, {\"text\": \"Ana\", \"color\": \"gold\", \"bold\": true}, "
            "{\"text\": \" mandou \", \"color\": \"yellow\", \"bold\": false}, {\"text\": \"Rosa\", \"color\": "
            "\"aqua\", \"bold\": true}]");
  EXPECT_NE(preso[3].find("\" prendeu Jogador_1 na jaula por 30s!\""), std::string::npos);
}

}  // namespace
