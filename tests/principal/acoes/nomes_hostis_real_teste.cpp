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
                                  "say fim da rosa\n",
                         .jogo_padrao = pares::ModJogo::ok("1")});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  const std::string nome = "@e[type=!player] {jogador}";
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "hostil"}, {"nickname", nome}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                          {"diamondCount", 1}, {"msgId", 1}}));
  const auto fim = std::chrono::steady_clock::now() + 20s;
  auto ja_veio = [&t] {
    for (const auto& c : t.jogo.textos())
      if (c == "say fim da rosa") return true;
    return false;
  };
  while (!ja_veio() && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(ja_veio()) << t.contexto();

  bool kill = false, say = false, tellraw = false;
  for (const auto& c : t.jogo.textos()) {
    SCOPED_TRACE(c);
    if (c.rfind("kill ", 0) == 0 && c.find("marker") == std::string::npos) {
      EXPECT_EQ(c, "kill etypeplayer_jogador");
      kill = true;
    }
    if (c.rfind("say obrigado", 0) == 0) {
      EXPECT_EQ(c, "say obrigado etypeplayer jogador");
      say = true;
    }
    if (c.rfind("tellraw @a {", 0) == 0) {
      const Json j = Json::parse(c.substr(11));
      EXPECT_EQ(j, (Json{{"text", nome}, {"color", "gold"}}));
      tellraw = true;
    }
  }
  EXPECT_TRUE(kill && say && tellraw) << t.contexto();
}

}  // namespace
