// A gift from a viewer whose display name is command syntax, end to end with the real program:
// the fake game receives the action's lines with the name as a plain word, or as text inside the
// JSON string it stands in, and never as a selector, a second word or the streamer's nick.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

TEST(NomesHostisReal, PresenteDeUmNomeQueEhComandoChegaComoNome) {
  teste::ProgramaReal t({.acoes = "[Rosa]\n"
                                  "kill {nickname}\n"
                                  "say obrigado {nickname}\n"
                                  "tellraw @a {\"text\":\"{nickname}\",\"color\":\"gold\"}\n"
                                  "say fim da rosa {id}\n",
                         .jogo_padrao = pares::ModJogo::ok("1")});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  struct Caso {
    std::string nome, kill, say, texto;
  };
  // The review's name (cut to 24 where it stays text, like every display name; reduced first where
  // it is a word), and a short one that keeps its placeholder whole.
  const Caso casos[] = {
      {"@e[type=!player] {jogador}", "kill etypeplayer_jogador", "say obrigado etypeplayer jogador",
       "@e[type=!player] {jogado"},
      {"@a {jogador}", "kill a_jogador", "say obrigado a jogador", "@a {jogador}"},
  };
  int msg = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t antes = t.jogo.textos().size();
    ++msg;
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "hostil" + std::to_string(msg)}, {"nickname", c.nome},
                                            {"giftName", "Rosa"}, {"repeatCount", 1}, {"giftType", 1},
                                            {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", msg}}));
    const auto fim = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> cs;  // the game's commands; the action's own are checked whole below
    auto acabou = [&] {
      cs = t.jogo.textos();
      for (std::size_t i = antes; i < cs.size(); ++i)
        if (cs[i].rfind("say fim da rosa", 0) == 0) return true;
      return false;
    };
    while (!acabou() && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(acabou()) << t.contexto();

    bool kill = false, say = false, tellraw = false;
    for (std::size_t i = antes; i < cs.size(); ++i) {
      const std::string& cmd = cs[i];
      SCOPED_TRACE(cmd);
      if (cmd.rfind("kill ", 0) == 0) {
        EXPECT_EQ(cmd, c.kill);
        kill = true;
      }
      if (cmd.rfind("say obrigado", 0) == 0) {
        EXPECT_EQ(cmd, c.say);
        say = true;
      }
      if (cmd.rfind("tellraw @a {", 0) == 0) {
        EXPECT_EQ(Json::parse(cmd.substr(11)), (Json{{"text", c.texto}, {"color", "gold"}}));
        tellraw = true;
      }
    }
    EXPECT_TRUE(kill && say && tellraw) << t.contexto();
  }
}

}  // namespace
