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
       "execute positioned 0 64 0 run fill ~ ~-1 ~ ~15 ~-1 ~15 air replace #qzv:trocavel"},
      {"FILL 0 0 0 1 1 1 STONE", "fill 0 0 0 1 1 1 STONE replace #qzv:trocavel"},
      {"fill 0 0 0 5 5 5 stone replace minecraft:bedrock", "fill 0 0 0 5 5 5 stone replace minecraft:structure_void"},
      {"fill 0 0 0 5 5 5 air replace end_portal_frame", "fill 0 0 0 5 5 5 air replace structure_void"},
      {"fill 0 0 0 5 5 5 air replace bedrock", "fill 0 0 0 5 5 5 air replace structure_void"},
      {"setblock ~ ~-1 ~ minecraft:chest[facing=west]",
       "execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ minecraft:chest[facing=west]"},
      // Spacing: one blank after "fill", the coordinates as written; NBT with blanks kept.
      {"fill   1  2 3 4 5 6 chest{Items: [a b]}", "fill 1  2 3 4 5 6 chest{Items: [a b]} replace #qzv:trocavel"},
      {"fill .5 -1 ^ ^-2.5 ~ ~ stone", "fill .5 -1 ^ ^-2.5 ~ ~ stone replace #qzv:trocavel"},
      // Protected filters in any case, with or without the prefix; air never opens bedrock either.
      {"fill 0 0 0 1 1 1 minecraft:void_air replace minecraft:end_gateway",
       "fill 0 0 0 1 1 1 minecraft:void_air replace minecraft:structure_void"},
      {"fill 0 0 0 1 1 1 void_air replace END_GATEWAY", "fill 0 0 0 1 1 1 void_air replace structure_void"},
      {"fill 0 0 0 1 1 1 Stone Replace BEDROCK  ", "fill 0 0 0 1 1 1 Stone Replace structure_void  "},
      {"fill 0 0 0 1 1 1 minecraft:air replace minecraft:bedrock",
       "fill 0 0 0 1 1 1 minecraft:air replace minecraft:structure_void"},
      // Newer games' forms: "strict" with no filter, a last word after the filter.
      {"fill 0 0 0 1 1 1 air strict", "fill 0 0 0 1 1 1 air replace #qzv:trocavel strict"},
      {"fill 0 0 0 1 1 1 air replace bedrock strict", "fill 0 0 0 1 1 1 air replace structure_void strict"},
      {"fill 0 0 0 1 1 1 air replace minecraft:bedrock destroy",
       "fill 0 0 0 1 1 1 air replace minecraft:structure_void destroy"},
      {"fill 0 0 0 1 1 1 air replace end_portal_frame[eye=true] hollow", "fill 0 0 0 1 1 1 air replace structure_void hollow"},
      {"fill 0 0 0 1 1 1 air replace #minecraft:dragon_immune  outline",
       "fill 0 0 0 1 1 1 air replace structure_void  outline"},
      // Lines left alone.
      {"fill 0 0 0 1 1 1 stone replace dirt", ""},
      {"fill 0 0 0 1 1 1 stone replace dirt hollow", ""},
      {"fill 0 0 0 1 1 1 stone replace bedrock keep", ""},
      {"fill 0 0 0 1 1 1 stone replace #minecraft:logs", ""},
      {"fill 0 0 0 1 1 1 stone replace #qzv:relevo", ""},
      {"fill 0 0 0 1 1 1 stone replace outro:bedrock", ""},
      {"fill 0 0 0 1 1 1 stone keep", ""},
      {"fill 0 0 0 1 1 stone", ""},
      {"fill 0 0 0 1 1 1 stone extra", ""},
      {"fill +1 0 0 1 1 1 stone", ""},
      {"fill ~- 0 0 1 1 1 stone", ""},
      {"refill 0 0 0 1 1 1 stone", ""},
      // Coordinates that end in a point, blocks of other namespaces.
      {"fill 1. 0 0 1 1 1 stone", "fill 1. 0 0 1 1 1 stone replace #qzv:trocavel"},
      {"fill ~1. ~ ~-1. ^1. ^ ^2. air", "fill ~1. ~ ~-1. ^1. ^ ^2. air replace #qzv:trocavel"},
      {"fill 0 0 0 1 1 1 mod:stone", "fill 0 0 0 1 1 1 mod:stone replace #qzv:trocavel"},
      {"setblock ~1. ~ ~ stone", "execute unless block ~1. ~ ~ #qzv:protegido run setblock ~1. ~ ~ stone"},
      // Protected filters with states or NBT, and tags that hold protected blocks.
      {"fill 0 0 0 1 1 1 stone replace bedrock[x=1]", "fill 0 0 0 1 1 1 stone replace structure_void"},
      {"fill 0 0 0 1 1 1 stone replace minecraft:bedrock[]", "fill 0 0 0 1 1 1 stone replace minecraft:structure_void"},
      {"fill 0 0 0 1 1 1 chest{CustomName:'\"a b\"'} replace end_portal{x:1}",
       "fill 0 0 0 1 1 1 chest{CustomName:'\"a b\"'} replace structure_void"},
      {"fill 0 0 0 1 1 1 stone replace #minecraft:dragon_immune", "fill 0 0 0 1 1 1 stone replace structure_void"},
      {"fill 0 0 0 1 1 1 air replace #wither_immune", "fill 0 0 0 1 1 1 air replace structure_void"},
      {"fill 0 0 0 1 1 1 stone replace #qzv:protegido", "fill 0 0 0 1 1 1 stone replace structure_void"},
      {"fill 0 0 0 1 1 1 stone replace #meupacote:coisas[a=b]", "fill 0 0 0 1 1 1 stone replace structure_void"},
      // A condition that runs only on protected blocks is wrapped like any other setblock.
      {"execute if block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ air",
       "execute if block ~ ~ ~ #qzv:protegido run execute unless block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ air"},
      // A word that is not the command passes.
      {"say clone the sheep", ""},
      {"say place it here", ""},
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

// What no filter can make safe does not go to the game.
TEST(Reescrever, RecusaOQueNaoDaParaProteger) {
  using modulos::protecao::RecusaProtecao;
  const char* recusadas[] = {
      "fill 0 0 0 1 1 1 stone hollow",
      "execute as Steve at @s run fill ~-3 ~ ~-3 ~3 ~4 ~3 glass OUTLINE",
      "clone 0 0 0 5 5 5 10 0 10",
      "execute at @p run clone ~ ~ ~ ~5 ~5 ~5 ~ ~-10 ~ replace move",
      "clone from minecraft:overworld 0 0 0 1 1 1 to minecraft:the_end 0 0 0",
      "place template minecraft:igloo/top ~ ~ ~",
      "execute at @p run place feature minecraft:end_spike",
      // A decoy in a name in front of the real command.
      "execute as @e[name=\"setblock 1 2 3 x\"] run setblock ~ ~ ~ air",
      "execute as @e[name=\"setblock 0 0 0 air\"] run fill ~ ~ ~ ~1 ~1 ~1 air",
  };
  for (const char* l : recusadas) EXPECT_THROW(reescrever(l), RecusaProtecao) << l;
  // A line at the game's own limit is read; one character more is refused.
  const std::string base = "say ";
  EXPECT_NO_THROW(reescrever(base + std::string(modulos::protecao::LIMITE_LINHA - base.size(), 'a')));
  EXPECT_THROW(reescrever(base + std::string(modulos::protecao::LIMITE_LINHA - base.size() + 1, 'a')), RecusaProtecao);
}

// Before the pack is confirmed: what the game's own commands can protect is rewritten with them,
// the same lines as with the pack are refused, and so is every fill that only the pack's tag could
// keep off bedrock and the End portal.
TEST(Reescrever, SemPacoteComOsComandosDoProprioJogo) {
  using modulos::protecao::Forma;
  using modulos::protecao::RecusaProtecao;
  const std::string quatro_testes = "unless block ~ ~-1 ~ minecraft:bedrock unless block ~ ~-1 ~ minecraft:end_portal_frame "
                                   "unless block ~ ~-1 ~ minecraft:end_portal unless block ~ ~-1 ~ minecraft:end_gateway";
  const std::vector<Caso> casos = {
      {"fill 0 0 0 5 5 5 air replace bedrock", "fill 0 0 0 5 5 5 air replace structure_void"},
      {"fill 0 0 0 5 5 5 stone replace minecraft:end_portal_frame[eye=true]",
       "fill 0 0 0 5 5 5 stone replace minecraft:structure_void"},
      {"execute at @p run fill ~ ~ ~ ~1 ~1 ~1 void_air replace END_GATEWAY",
       "execute at @p run fill ~ ~ ~ ~1 ~1 ~1 void_air replace structure_void"},
      {"fill 0 0 0 1 1 1 air replace #minecraft:wither_immune", "fill 0 0 0 1 1 1 air replace structure_void"},
      {"setblock ~ ~-1 ~ minecraft:tnt", "execute " + quatro_testes + " run setblock ~ ~-1 ~ minecraft:tnt"},
      {"fill 0 0 0 5 5 5 air replace bedrock strict", "fill 0 0 0 5 5 5 air replace structure_void strict"},
      {"execute as Streamer01 at @s run setblock ~ ~-1 ~ lava",
       "execute as Streamer01 at @s run execute " + quatro_testes + " run setblock ~ ~-1 ~ lava"},
      // Filters and modes that never reach a protected block pass as written.
      {"fill 0 0 0 1 1 1 air replace minecraft:stone", ""},
      {"fill 0 0 0 1 1 1 minecraft:bedrock replace minecraft:iron_bars", ""},
      {"fill 0 0 0 1 1 1 stone keep", ""},
      {"say fill the bucket", ""},
  };
  for (const auto& c : casos) {
    const std::string esperado = c.depois.empty() ? c.antes : c.depois;
    EXPECT_EQ(reescrever(c.antes, Forma::sem_pacote), esperado) << c.antes;
    EXPECT_EQ(reescrever(esperado, Forma::sem_pacote), esperado) << c.antes;
  }
  const char* recusadas[] = {
      // Only the pack's tag says "every block but bedrock and the End portal".
      "fill ~-2 ~-3 ~-2 ~2 ~-1 ~2 air",
      "execute if dimension minecraft:overworld run fill ~-1 -64 ~-1 ~1 ~-1 ~1 minecraft:air",
      "fill 0 60 0 15 60 15 stone destroy",
      "fill 0 60 0 15 60 15 stone replace",
      "fill 0 0 0 1 1 1 stone hollow",
      "fill 0 0 0 1 1 1 air strict",
      "clone 0 0 0 5 5 5 10 0 10",
      "place template minecraft:igloo/top ~ ~ ~",
  };
  for (const char* l : recusadas) EXPECT_THROW(reescrever(l, Forma::sem_pacote), RecusaProtecao) << l;
  try {
    reescrever("fill ~ ~ ~ ~1 ~1 ~1 air", Forma::sem_pacote);
    ADD_FAILURE() << "sem recusa";
  } catch (const RecusaProtecao& e) {
    EXPECT_NE(std::string(e.what()).find("a proteção ainda não está confirmada neste mundo"), std::string::npos) << e.what();
  }
}

// Text that only looks like a command beside the real one: the real one is still protected.
TEST(Reescrever, IscaEmTextoNaoEscondeOComando) {
  EXPECT_EQ(reescrever("execute as @e[name=\"fill 0 0 0 1 1 1 stone\"] run fill ~ ~ ~ ~1 ~1 ~1 air"),
            "execute as @e[name=\"fill 0 0 0 1 1 1 stone\"] run fill ~ ~ ~ ~1 ~1 ~1 air replace #qzv:trocavel");
  EXPECT_EQ(reescrever("say fill 0 0 0 1 1 1 stone; fill ~-9 ~-9 ~-9 ~9 ~9 ~9 air"),
            "say fill 0 0 0 1 1 1 stone; fill ~-9 ~-9 ~-9 ~9 ~9 ~9 air replace #qzv:trocavel");
}

// A command the game keeps in a string and runs later is protected like a top-level one, in its own
// quoting, and the command around it is protected on its own.
TEST(Reescrever, ComandoGuardadoDentroTambemProtegido) {
  using modulos::protecao::RecusaProtecao;
  const std::vector<Caso> casos = {
      {"summon command_block_minecart ~ ~ ~ {Command:\"fill ~ ~ ~ ~1 ~1 ~1 air\"}",
       "summon command_block_minecart ~ ~ ~ {Command:\"fill ~ ~ ~ ~1 ~1 ~1 air replace #qzv:trocavel\"}"},
      {"setblock ~ ~ ~ command_block{Command:\"fill 0 0 0 5 5 5 air replace bedrock\",auto:1b}",
       "execute unless block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ command_block{Command:\"fill 0 0 0 5 5 5 air "
       "replace structure_void\",auto:1b}"},
      {"fill 0 0 0 1 1 1 command_block{Command:'setblock ~ ~ ~ tnt'} replace stone",
       "fill 0 0 0 1 1 1 command_block{Command:'execute unless block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ tnt'} "
       "replace stone"},
      {"data modify block ~ ~ ~ Command set value \"setblock ~ ~-1 ~ lava\"",
       "data modify block ~ ~ ~ Command set value \"execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ "
       "lava\""},
      {"tellraw @a {\"text\":\"x\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/fill ~ ~ ~ ~1 ~1 ~1 "
       "stone\"}}",
       "tellraw @a {\"text\":\"x\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/fill ~ ~ ~ ~1 ~1 ~1 "
       "stone replace #qzv:trocavel\"}}"},
      {"setblock ~ ~ ~ oak_sign{Text1:\"{\\\"clickEvent\\\":{\\\"action\\\":\\\"run_command\\\",\\\"value\\\":"
       "\\\"fill 0 0 0 1 1 1 air\\\"}}\"}",
       "execute unless block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ oak_sign{Text1:\"{\\\"clickEvent\\\":{\\\"action"
       "\\\":\\\"run_command\\\",\\\"value\\\":\\\"fill 0 0 0 1 1 1 air replace #qzv:trocavel\\\"}}\"}"},
      // A text that only reads like a command is left alone.
      {"tellraw @a {\"text\":\"fill 0 0 0 1 1 1 air\",\"clickEvent\":{\"action\":\"open_url\",\"value\":\"x\"}}", ""},      // The words that may hold a command, in any case, and cut short at the end of the line.
      {"summon command_block_minecart ~ ~ ~ {COMMAND:\"fill ~ ~ ~ ~1 ~1 ~1 air\"}",
       "summon command_block_minecart ~ ~ ~ {COMMAND:\"fill ~ ~ ~ ~1 ~1 ~1 air replace #qzv:trocavel\"}"},
      {"data modify block ~ ~ ~ CoMmAnD set VaLuE \"setblock ~ ~-1 ~ lava\"",
       "data modify block ~ ~ ~ CoMmAnD set VaLuE \"execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ "
       "lava\""},
      {"fill 0 0 0 1 1 1 stone replace dirt", ""},
      {"tellraw @a \"Comman\"", ""},
      {"tellraw @a \"valu\"", ""},
      {"tellraw @a \"TEMPLAT", ""},
  };
  for (const auto& c : casos) {
    const std::string esperado = c.depois.empty() ? c.antes : c.depois;
    EXPECT_EQ(reescrever(c.antes), esperado) << c.antes;
    EXPECT_EQ(reescrever(esperado), esperado) << c.antes;
  }
  const char* recusadas[] = {
      "summon command_block_minecart ~ ~ ~ {Command:\"clone 0 0 0 5 5 5 10 0 10\"}",
      "summon command_block_minecart ~ ~ ~ {Command:\"fill 0 0 0 1 1 1 stone hollow\"}",
      "summon command_block_minecart ~ ~ ~ {Command:\"say \\N{X} fill 0 0 0 1 1 1 air\"}",
  };
  for (const char* l : recusadas) EXPECT_THROW(reescrever(l), RecusaProtecao) << l;
}

// The words that may hold a command are found wherever they stand in the line (the search goes
// sixteen places at a time): at every offset, in any case, the command inside is still protected.
TEST(Reescrever, ComandoGuardadoEmQualquerPosicao) {
  for (std::size_t k = 0; k < 40; ++k) {
    const std::string nome(k, 'x');
    for (const char* chave : {"Command", "COMMAND", "command"}) {
      const std::string antes = "summon command_block_minecart ~ ~ ~ {CustomName:'\"" + nome + "\"'," + chave +
                                ":\"fill ~ ~ ~ ~1 ~1 ~1 air\"}";
      const std::string depois = "summon command_block_minecart ~ ~ ~ {CustomName:'\"" + nome + "\"'," + chave +
                                 ":\"fill ~ ~ ~ ~1 ~1 ~1 air replace #qzv:trocavel\"}";
      EXPECT_EQ(reescrever(antes), depois) << antes;
    }
    for (const char* valor : {"value", "VALUE", "vAlUe"}) {
      const std::string antes = "data modify block ~ ~ ~ Text" + nome + " set " + valor + " \"setblock ~ ~-1 ~ lava\"";
      const std::string depois = "data modify block ~ ~ ~ Text" + nome + " set " + valor +
                                 " \"execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ lava\"";
      EXPECT_EQ(reescrever(antes), depois) << antes;
    }
  }
}

// A setblock where no command starts, wrapped in an execute, turned the rest of the line from a
// message into something the reading of nested commands refuses: what is sent must stay as it is
// when read again, or it is not sent.
TEST(Reescrever, LinhaMalFormadaOuFicaComoEstaOuERecusada) {
  using modulos::protecao::Forma;
  using modulos::protecao::RecusaProtecao;
  const char* linhas[] = {
      "execUte setblock ~ 0 ~ run tell ~ [template",
      "execute setblock ~ ~ ~ stone run say {Command",
      "execute as @a setblock ~ ~ ~ stone run msg @s [value",
      "execute fill 0 0 0 1 1 1 stone run me [command",
      "say x setblock ~ ~ ~ stone run tell @a {template",
      "execute setblock ~ ~ ~ stone run tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"x\"}}",
  };
  for (const Forma forma : {Forma::com_pacote, Forma::sem_pacote})
    for (const char* l : linhas) {
      std::string r;
      try {
        r = reescrever(l, forma);
      } catch (const RecusaProtecao&) {
        continue;
      }
      std::string de_novo;
      EXPECT_NO_THROW(de_novo = reescrever(r, forma)) << l;
      EXPECT_EQ(de_novo, r) << l;
    }
  EXPECT_THROW(reescrever(linhas[0]), RecusaProtecao);
  EXPECT_THROW(reescrever(linhas[0], Forma::sem_pacote), RecusaProtecao);
}

// The line is read sixteen places at a time: each word is found, or left as text, wherever it
// stands, at a block's start or end, in the last places of the line, after a byte of a
// multi-byte letter.
TEST(Reescrever, PalavrasEmQualquerPosicao) {
  using modulos::protecao::RecusaProtecao;
  struct Antes {
    std::string texto;
    bool colado;  // the word is glued to it: plain text
  };
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::vector<Antes> antes = {{n == 0 ? "" : std::string(n, 'x') + " ", false},
                                      {std::string(n, ' '), false},
                                      {std::string(n, 'x') + "\xc3\xa9", false},
                                      {std::string(n, ' ') + "x", true},
                                      {std::string(n, ' ') + "_", true},
                                      {std::string(n, ' ') + "9", true},
                                      {std::string(n, ' ') + "Z", true},
                                      // The bytes beside the letters and digits are no part of a word.
                                      {std::string(n, ' ') + "@", false},
                                      {std::string(n, ' ') + "[", false},
                                      {std::string(n, ' ') + "`", false},
                                      {std::string(n, ' ') + "{", false},
                                      {std::string(n, ' ') + "/", false},
                                      {std::string(n, ' ') + ":", false}};
    for (const auto& [a, colado] : antes) {
      const std::string fill = a + "fill 0 0 0 1 1 1 stone", setblock = a + "setblock ~ ~ ~ stone";
      const std::string clone = a + "clone 0 0 0 1 1 1 2 2 2", place = a + "place template minecraft:igloo/top ~ ~ ~";
      const std::string maiusculas = a + "FiLL 0 0 0 1 1 1 stone";
      if (colado) {
        for (const std::string& l : {fill, setblock, clone, place, maiusculas}) EXPECT_EQ(reescrever(l), l) << l;
        continue;
      }
      EXPECT_EQ(reescrever(fill), fill + " replace #qzv:trocavel") << fill;
      EXPECT_EQ(reescrever(maiusculas), a + "fill 0 0 0 1 1 1 stone replace #qzv:trocavel") << maiusculas;
      EXPECT_EQ(reescrever(setblock), a + "execute unless block ~ ~ ~ #qzv:protegido run setblock ~ ~ ~ stone")
          << setblock;
      EXPECT_THROW(reescrever(clone), RecusaProtecao) << clone;
      EXPECT_THROW(reescrever(place), RecusaProtecao) << place;
      // A clone and a place in one line: the clone's reason, as ever (an unclosed bracket in
      // front is refused for itself, the place's "template" being a word that may keep a command).
      try {
        reescrever(place + " " + clone);
        ADD_FAILURE() << place;
      } catch (const RecusaProtecao& e) {
        if (a.find_first_of("[{") == std::string::npos) {
          EXPECT_NE(std::string(e.what()).find("clone"), std::string::npos) << place;
        }
      }
      // A word at the very end, with no blank after it, is no command word.
      for (const char* w : {"fill", "setblock", "clone", "place"}) EXPECT_EQ(reescrever(a + w), a + w);
      // A setblock and a fill, the fill in the last places: refused.
      EXPECT_THROW(reescrever(setblock + " fill 0 0 0 1 1 1 dirt"), RecusaProtecao) << setblock;
    }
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
  // It is read at once: refused (two commands in one line) or rewritten for good.
  std::string r;
  try {
    r = reescrever(l);
    EXPECT_EQ(reescrever(r), r);
  } catch (const modulos::protecao::RecusaProtecao&) {
  }
  // The same shape, longer: a run of digits in every coordinate, and no valid end.
  std::string longa = "fill";
  for (int i = 0; i < 6; ++i) longa += " ~" + std::string(600, '4') + ".";
  longa += " stone\x01";
  ASSERT_NO_THROW(r = reescrever(longa));
  EXPECT_EQ(r, longa);
}

}  // namespace
