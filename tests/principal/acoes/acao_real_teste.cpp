// A gift's action end to end with the real program: the lines of the actions file reach the fake
// game in order with their pacing, a streak runs the action once per gift, a block request waits
// while an exclusive action holds the engine, and ending the run during a cage still frees the
// player.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Relogio = std::chrono::steady_clock;

bool tem(const std::string& c, const std::string& trecho) { return c.find(trecho) != std::string::npos; }

// The actions file of these tests.
const char* const ACOES =
    "[Leão]\n"
    "title Streamer01 title {\"text\":\"{nickname}\"}\n"
    "say leao comeca {nickname}\n"
    "@esperar 1\n"
    "say leao de novo\n"
    "say leao de novo\n"
    "@jaula 2\n"
    "say leao acabou\n"
    "\n"
    "[Rosa]\n"
    "say rosa de {nickname}\n"
    "\n"
    "[Baleia]\n"
    "@jaula 600\n";

struct ProgramaComAcoes : teste::ProgramaReal {
  ProgramaComAcoes() : ProgramaReal({.acoes = ACOES, .jogo_padrao = pares::ModJogo::ok("1")}) {}
  void presente(const std::string& user, const std::string& gift, int n, bool fim, int msg) {
    ASSERT_TRUE(tf.enviar_evento("gift", {{"uniqueId", user}, {"nickname", "Nick_" + user}, {"giftName", gift},
                                          {"repeatCount", n}, {"giftType", 1}, {"repeatEnd", fim},
                                          {"diamondCount", 1}, {"msgId", msg}}));
  }
  // The index of the first command from `desde` on holding `trecho`; waits up to `limite`.
  std::optional<std::size_t> achar(const std::string& trecho, std::size_t desde = 0,
                                   std::chrono::milliseconds limite = 60s) {
    const auto fim = Relogio::now() + limite;
    for (;;) {
      auto cs = jogo.textos();
      for (std::size_t i = desde; i < cs.size(); ++i)
        if (tem(cs[i], trecho)) return i;
      if (Relogio::now() > fim) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }
  std::size_t contar(const std::string& trecho) {
    std::size_t n = 0;
    for (auto& c : jogo.textos()) n += tem(c, trecho);
    return n;
  }
};

TEST(AcaoReal, LinhasEmOrdemComPausaSequenciaPortaDoMotorECancelamentoNaJaula) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  ProgramaComAcoes t;
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();

  // The exclusive action (it has a cage) runs its lines in order; a block request that arrives
  // meanwhile waits at the gate and only reaches the game after the action.
  t.presente("ana", "Leão", 1, true, 1);
  auto comeca = t.achar("say leao comeca Nick_ana");
  ASSERT_TRUE(comeca) << t.contexto();
  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "bia"}, {"nickname", "Nick_bia"}, {"comment", "pedra"},
                                          {"followRole", 1}}));
  auto acabou = t.achar("say leao acabou", *comeca, 30s);
  ASSERT_TRUE(acabou) << t.contexto();
  auto fill = t.achar("minecraft:stone ", *comeca, 60s);
  ASSERT_TRUE(fill) << t.contexto();
  EXPECT_GT(*fill, *acabou);

  auto cs = t.jogo.comandos();
  std::size_t titulo = cs.size(), de_novo = cs.size(), preso = cs.size(), volta = cs.size();
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const auto& c = cs[i].comando;
    if (titulo == cs.size() && tem(c, "title Streamer01 title {\"text\":\"Nick_ana\"}")) titulo = i;
    if (de_novo == cs.size() && tem(c, "say leao de novo")) de_novo = i;
    if (preso == cs.size() && tem(c, "tp Streamer01 ~ ~1 ~")) preso = i;
    if (volta == cs.size() && tem(c, "minecraft:air replace minecraft:iron_bars")) volta = i;
  }
  ASSERT_LT(volta, cs.size()) << t.contexto();
  EXPECT_LT(titulo, *comeca);
  EXPECT_LT(*comeca, de_novo);
  EXPECT_LT(de_novo, preso);
  EXPECT_LT(preso, volta);
  EXPECT_LT(volta, *acabou);
  EXPECT_EQ(t.contar("say leao de novo"), 2u);
  // The wait line holds the next lines for a second.
  EXPECT_GE(cs[de_novo].quando - cs[*comeca].quando, 950ms);

  // A streak of 1 then 5 (final) runs the action five times, no more.
  t.presente("caio", "Rosa", 1, false, 10);
  t.presente("caio", "Rosa", 5, true, 10);
  ASSERT_TRUE(teste::esperar_que([&] { return t.contar("say rosa de Nick_caio") >= 5; }, 60s)) << t.contexto();
  // A later gift runs after whatever the streak started: once its line is in, a sixth run of the
  // streak would be too.
  t.presente("edu", "Rosa", 1, true, 11);
  ASSERT_TRUE(t.achar("say rosa de Nick_edu")) << t.contexto();
  EXPECT_EQ(t.contar("say rosa de Nick_caio"), 5u) << t.contexto();

  // The file edited between two gifts, same size and the old time put back: the next gift runs the
  // new line (every gift reads the file again).
  {
    const auto arquivo = t.pasta_dados / "acoes_presentes.txt";
    const auto tempo = std::filesystem::last_write_time(arquivo);
    std::string texto = apoio::ler_arquivo(arquivo);
    ASSERT_NE(texto.find("say rosa de"), std::string::npos) << texto;
    texto.replace(texto.find("say rosa de"), 11, "say ROSA de");
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << texto;
    std::filesystem::last_write_time(arquivo, tempo);
  }
  t.presente("fabi", "Rosa", 1, true, 12);
  ASSERT_TRUE(t.achar("say ROSA de Nick_fabi")) << t.contexto();
  EXPECT_EQ(t.contar("say rosa de Nick_fabi"), 0u);

  // Ending the run while the player sits in a ten-minute cage: the release still reaches the game.
  const std::size_t antes = t.jogo.textos().size();
  t.presente("dani", "Baleia", 1, true, 20);
  auto dentro = t.achar("tp Streamer01 ~ ~1 ~", antes, 60s);
  ASSERT_TRUE(dentro) << t.contexto();
  // The hold has begun once its first round of upkeep reaches the game.
  ASSERT_TRUE(t.achar("kill @e[type=minecraft:tnt,", *dentro, 60s)) << t.contexto();
  const std::size_t soltou_antes = t.contar("minecraft:air replace minecraft:iron_bars");
  t.p->sinal(SIGINT);
  auto st = t.p->esperar(30s);
  ASSERT_TRUE(st.has_value()) << t.contexto();
  EXPECT_GT(t.contar("minecraft:air replace minecraft:iron_bars"), soltou_antes) << t.contexto();
  EXPECT_TRUE(t.achar("run tp Streamer01 ~ ~ ~", *dentro, 0ms)) << t.contexto();
}

}  // namespace
