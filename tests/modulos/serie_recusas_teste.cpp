// The refusal streak a module keeps for a chore the game refuses: which answers start it, when its
// one line is due, how its wait grows, and what ends it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "modulos/serie_recusas.hpp"
#include "nucleo/de_fora.hpp"

namespace {

using modulos::SerieRecusas;

const std::string SEM_CHEATS = "Unknown or incomplete command, see below for error";
const std::string SEM_PERMISSAO = "You do not have permission to use this command";

TEST(SerieRecusas, SoRecusaComecaASerie) {
  // Answers that say the command ran, or no refusal the game writes, start nothing.
  for (const std::string r : {"OK", "OK 1", "", "Test passed", "Modified storage qzv:cfg"}) {
    SerieRecusas s;
    EXPECT_FALSE(s.recusou(r)) << r;
    EXPECT_FALSE(s.ativa()) << r;
  }
  // The game's refusals, the program's codes for the game's state and the mod's own failure do.
  for (const std::string& r : {SEM_CHEATS, SEM_PERMISSAO, std::string("No player was found"),
                               std::string("Incorrect argument for command"), std::string("Unknown block tag 'qzv:x'"),
                               std::string("ERRO sem permissão"), std::string("SEM_JOGADOR"),
                               std::string("HTTP 500 erro: Internal Server Error"),
                               // A game in Portuguese or Spanish.
                               std::string("Comando desconhecido ou incompleto, veja o erro abaixo"),
                               std::string("Comando desconocido o incompleto, mira abajo para ver el error"),
                               std::string("Nenhum jogador foi encontrado"), std::string("x\nexecute at<--[AQUI]")}) {
    SerieRecusas s;
    const auto rec = s.recusou(r);
    ASSERT_TRUE(rec) << r;
    EXPECT_TRUE(s.ativa()) << r;
    EXPECT_FALSE(rec->texto.empty()) << r;
  }
}

TEST(SerieRecusas, UmaLinhaPorPalavrasEEsperaQueCresce) {
  SerieRecusas s(60.0, 300.0);
  ASSERT_TRUE(s.recusou(SEM_CHEATS));
  EXPECT_EQ(s.espera(), 60.0);
  // The same words, again and again: no more lines; the quiet look sees the same refusal, and a
  // game that did not answer leaves the streak as it is.
  EXPECT_TRUE(s.mesma(SEM_CHEATS));
  EXPECT_TRUE(s.mesma(std::nullopt));
  EXPECT_FALSE(s.dizer_mudanca());
  // The answer changed: the streak ends, its line once; the retry refused again in known words
  // writes nothing and waits twice as long, up to the bound.
  EXPECT_FALSE(s.mesma(SEM_PERMISSAO));
  EXPECT_FALSE(s.ativa());
  EXPECT_TRUE(s.dizer_mudanca());
  EXPECT_TRUE(s.recusou(SEM_PERMISSAO));  // new words: their line
  EXPECT_EQ(s.espera(), 120.0);
  EXPECT_FALSE(s.mesma(SEM_CHEATS));
  EXPECT_FALSE(s.dizer_mudanca());  // once per series
  EXPECT_FALSE(s.recusou(SEM_CHEATS));  // told before
  EXPECT_EQ(s.espera(), 240.0);
  EXPECT_FALSE(s.mesma(SEM_PERMISSAO));
  EXPECT_FALSE(s.recusou(SEM_PERMISSAO));
  EXPECT_EQ(s.espera(), 300.0);
  EXPECT_TRUE(s.ativa());
  // The chore held: a later refusal is a new series, told again at the base wait.
  s.ok();
  EXPECT_FALSE(s.ativa());
  EXPECT_TRUE(s.recusou(SEM_CHEATS));
  EXPECT_EQ(s.espera(), 60.0);
}

TEST(SerieRecusas, TextosEmPortuguesComAsPalavrasDoJogo) {
  SerieRecusas s;
  const auto jogo = s.recusou(SEM_CHEATS);
  ASSERT_TRUE(jogo);
  const std::string cartao = modulos::cartao_recusa(*jogo, "da proteção");
  EXPECT_EQ(cartao.rfind("O jogo recusou os comandos da proteção: “" + SEM_CHEATS + "”.", 0), 0u) << cartao;
  EXPECT_NE(cartao.find("Ligue os cheats"), std::string::npos) << cartao;
  // On the line the game's words are outside text: shown as they are, read as none of the program's.
  const std::string linha = modulos::linha_recusa("PROTEÇÃO", SEM_CHEATS, "da proteção");
  EXPECT_EQ(nucleo::sem_marcas_de_fora(linha).rfind("PROTEÇÃO: o jogo recusou os comandos da proteção (“" + SEM_CHEATS + "”); ", 0), 0u)
      << linha;
  EXPECT_EQ(nucleo::palavras_do_programa(linha).find("error"), std::string::npos) << linha;
  const std::string linha_mod = modulos::linha_recusa("DROPS", "HTTP 500 erro: fila cheia", "do modo Drops");
  EXPECT_NE(nucleo::sem_marcas_de_fora(linha_mod).find("o mod do jogo recusou os comandos do modo Drops (o mod do jogo deu erro (HTTP 500)"),
            std::string::npos) << linha_mod;
  EXPECT_EQ(nucleo::palavras_do_programa(linha_mod).find("fila cheia"), std::string::npos) << linha_mod;
  // The mod's failure in the cards' words, without the protocol's English phrase.
  SerieRecusas m;
  const auto mod = m.recusou("HTTP 500 erro: Internal Server Error");
  ASSERT_TRUE(mod);
  const std::string cm = modulos::cartao_recusa(*mod, "do modo Drops");
  EXPECT_NE(cm.find("o mod do jogo deu erro (HTTP 500)"), std::string::npos) << cm;
  EXPECT_EQ(cm.find("Internal Server Error"), std::string::npos) << cm;
  EXPECT_EQ(cm.find("cheats"), std::string::npos) << cm;
  SerieRecusas pt;
  const auto em_portugues = pt.recusou("Comando desconhecido ou incompleto, veja o erro abaixo");
  ASSERT_TRUE(em_portugues);
  EXPECT_NE(modulos::cartao_recusa(*em_portugues, "do modo Mobs").find("Ligue os cheats"), std::string::npos);
  EXPECT_EQ(modulos::sem_codigo("  x 0a1b2c y 0a1b2c\n", "0a1b2c"), "x  y");
}

// A busy game or mod says nothing of the command: it starts no streak (one busy answer would hold
// the chore back for minutes), and a look that gets one in a streak waits on, as for no answer.
TEST(SerieRecusas, OcupadoNaoERecusa) {
  for (const std::string c : {"TEMPO", "HTTP 429 erro: Too Many Requests", "HTTP 503 erro: Service Unavailable"}) {
    SerieRecusas s;
    EXPECT_FALSE(s.recusou(c)) << c;
    EXPECT_FALSE(s.ativa()) << c;
    ASSERT_TRUE(s.recusou(SEM_CHEATS));
    EXPECT_TRUE(s.mesma(c)) << c;
    EXPECT_TRUE(s.ativa()) << c;
    EXPECT_FALSE(s.dizer_mudanca()) << c;
    EXPECT_FALSE(s.mesma(std::string("OK"))) << c;
  }
  // The mod's own failure and the game's state codes still are.
  for (const std::string c : {"HTTP 500 erro: Internal Server Error", "SEM_JOGADOR", "SEM_MUNDO"}) {
    SerieRecusas m;
    EXPECT_TRUE(m.recusou(c)) << c;
  }
}

// A mod that writes a time or a count in its failure, or a game that refuses in lower case, makes
// one streak with one line, not a new refusal and an "it changed" line at each look.
TEST(SerieRecusas, NumerosECaixaNaoFazemOutraRecusa) {
  const std::string series[][3] = {
      {"HTTP 500 erro: {\"timestamp\":\"21:00:01\",\"status\":500}", "HTTP 500 erro: {\"timestamp\":\"21:00:09\",\"status\":500}",
       "HTTP 500 erro: {\"timestamp\":\"21:01:40\",\"status\":500}"},
      {"ERRO comando falhou (pedido 1)", "ERRO comando falhou (pedido 2)", "ERRO comando falhou (pedido 3)"},
      {"no player was found", "no player was found", "no player was found"},
  };
  for (const auto& r : series) {
    SerieRecusas s;
    ASSERT_TRUE(s.recusou(r[0])) << r[0];
    EXPECT_TRUE(s.mesma(r[1])) << r[1];
    EXPECT_FALSE(s.recusou(r[1])) << r[1];
    EXPECT_TRUE(s.mesma(r[2])) << r[2];
    EXPECT_FALSE(s.dizer_mudanca()) << r[2];
    EXPECT_FALSE(s.mesma(std::string("OK"))) << r[0];
  }
}

}  // namespace
