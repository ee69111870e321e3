#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modulos/protecao/reescrever.hpp"

namespace {

using modulos::protecao::reescrever;

struct Caso {
  std::string antes, depois;  // depois empty: unchanged
};

TEST(Reescrever, TabelaDeLinhas) {
  const std::vector<Caso> casos = {
      // The worked examples.
      {"fill ~-5 ~ ~-5 ~5 ~ ~5 minecraft:stone", "fill ~-5 ~ ~-5 ~5 ~ ~5 minecraft:stone replace #qzv:trocavel"},
      {"fill 0 60 0 15 60 15 stone destroy", "fill 0 60 0 15 60 15 stone replace #qzv:trocavel"},
      {"fill 0 60 0 15 60 15 oak_stairs[facing=east] replace",
       "fill 0 60 0 15 60 15 oak_stairs[facing=east] replace #qzv:trocavel"},
      {"execute positioned 0 64 0 run fill ~ ~-1 ~ ~15 ~-1 ~15 air",
       "execute positioned 0 64 0 run fill ~ ~-1 ~ ~15 ~-1 ~15 air replace #qzv:sem_portal"},
      {"FILL 0 0 0 1 1 1 STONE", "fill 0 0 0 1 1 1 STONE replace #qzv:trocavel"},
      {"fill 0 0 0 5 5 5 stone replace minecraft:bedrock", "fill 0 0 0 5 5 5 stone replace minecraft:structure_void"},
      {"fill 0 0 0 5 5 5 air replace end_portal_frame", "fill 0 0 0 5 5 5 air replace structure_void"},
      {"fill 0 0 0 5 5 5 air replace bedrock", ""},
      {"setblock ~ ~-1 ~ minecraft:chest[facing=west]",
       "execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ minecraft:chest[facing=west]"},
      // Spacing: one blank after "fill", the coordinates as written; NBT with blanks kept.
      {"fill   1  2 3 4 5 6 chest{Items: [a b]}", "fill 1  2 3 4 5 6 chest{Items: [a b]} replace #qzv:trocavel"},
      {"fill .5 -1 ^ ^-2.5 ~ ~ stone", "fill .5 -1 ^ ^-2.5 ~ ~ stone replace #qzv:trocavel"},
      // Protected filters in any case, with or without the prefix; portal blocks safe even from air.
      {"fill 0 0 0 1 1 1 minecraft:void_air replace minecraft:end_gateway",
       "fill 0 0 0 1 1 1 minecraft:void_air replace minecraft:structure_void"},
      {"fill 0 0 0 1 1 1 void_air replace END_GATEWAY", "fill 0 0 0 1 1 1 void_air replace structure_void"},
      {"fill 0 0 0 1 1 1 Stone Replace BEDROCK  ", "fill 0 0 0 1 1 1 Stone Replace structure_void  "},
      {"fill 0 0 0 1 1 1 minecraft:air replace minecraft:bedrock", ""},
      // Lines left alone.
      {"fill 0 0 0 1 1 1 stone replace dirt", ""},
      {"fill 0 0 0 1 1 1 stone replace #minecraft:logs", ""},
      {"fill 0 0 0 1 1 1 stone keep", ""},
      {"fill 0 0 0 1 1 1 stone hollow", ""},
      {"fill 0 0 0 1 1 1 mod:stone", ""},
      {"fill 0 0 0 1 1 stone", ""},
      {"fill 0 0 0 1 1 1 stone extra", ""},
      {"fill +1 0 0 1 1 1 stone", ""},
      {"fill 1. 0 0 1 1 1 stone", ""},
      {"refill 0 0 0 1 1 1 stone", ""},
      {"fill 0 0 0 1 1 1 stone replace bedrock[x=1]", ""},
      {"SETBLOCK ~ ~ ~ stone", ""},
      {"setblock ~ ~ ~", ""},
      {"", ""},
      {"say olá mundo", ""},
      // A fill at the end of any text is still a fill; a setblock with blanks after it is wrapped.
      {"tellraw @a fill 0 0 0 1 1 1 stone", "tellraw @a fill 0 0 0 1 1 1 stone replace #qzv:trocavel"},
      {"/setblock 1 2 3  stone", "/execute unless block 1 2 3 #qzv:protegido run setblock 1 2 3  stone"},
      {"setblock ~ ~ ~ ", "execute unless block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ "},
      // "$" also before one final line break, which the rewritten fill drops.
      {"fill 0 0 0 1 1 1 stone\n", "fill 0 0 0 1 1 1 stone replace #qzv:trocavel"},
  };
  for (const auto& c : casos) {
    const std::string esperado = c.depois.empty() ? c.antes : c.depois;
    EXPECT_EQ(reescrever(c.antes), esperado) << c.antes;
    // Rewritten once is final: a second pass changes nothing.
    EXPECT_EQ(reescrever(esperado), esperado) << c.antes;
  }
}

TEST(Reescrever, LinhaComProtegidoNuncaEmbrulhadaDeNovo) {
  const std::string l = "execute unless block 1 2 3 #qzv:protegido run setblock 1 2 3 stone";
  EXPECT_EQ(reescrever(l), l);
}

TEST(Reescrever, BytesQueNaoSaoUtf8) {
  const std::string l = "fill 0 0 0 1 1 1 stone \xff\xfe";
  EXPECT_EQ(reescrever(l), l);
  EXPECT_EQ(reescrever("setblock 1 2 3 \xc3"), "execute unless block 1 2 3 #qzv:protegido run setblock 1 2 3 \xc3");
}

// A line whose long digit runs made the coordinate patterns try every split of every run: the
// regex engine gave up with an error, and the line went to the game unprotected.
TEST(Reescrever, LinhaHostilSemExplosaoDeTentativas) {
  const std::string l = std::string("`fortal_frameln\x1c\xc9setblock ~ ~-0 ~ m1\x00~\xff\xff\xff\xff\xff\xff\xff \x0c~fill ~-5 ~ ~4444444444444444444455555555555555555555555555555555555555555555555555555555555544415 \x0c~5555555555555544415 5555555555555555555555555555555555555555555544415 \x0c~5555555555555544415 ~ ~5 miel_m_f0~ ~5 miel_m_f0re_cxxaxame", 279);
  std::string r;
  ASSERT_NO_THROW(r = reescrever(l));
  EXPECT_EQ(reescrever(r), r);
  // The same shape, longer: a run of digits in every coordinate, and no valid end.
  std::string longa = "fill";
  for (int i = 0; i < 6; ++i) longa += " ~" + std::string(600, '4') + ".";
  longa += " stone\x01";
  ASSERT_NO_THROW(r = reescrever(longa));
  EXPECT_EQ(r, longa);
}

}  // namespace
