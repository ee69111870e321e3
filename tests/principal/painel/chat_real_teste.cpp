// The unified chat in the real program: its Streamer.bot reader finds the fake Streamer.bot on the
// configured port by itself (automatic mode), and the Twitch, YouTube and Kick lines come back
// from the panel's poll; the settings route saves the choice.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/fixtures.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

TEST(ChatReal, StreamerbotNoPollDoPainel) {
  pares::StreamerbotFalso sb;
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"},
                                       {"painel_porta", porta},
                                       {"modulos_ativos", Json::object()},
                                       {"streamerbot", {{"porta", sb.porta()}}}}});
  ASSERT_TRUE(v.p->esperar_saida("Chat: automático: procura o Streamer.bot e o TikFinity sozinho", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Chat: lendo o chat do Streamer.bot (Twitch, YouTube, Kick)", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Chat: contas ligadas no Streamer.bot: Twitch", 60s)) << v.contexto();

  const Json quadros = fixtures::ler_json("streamerbot/quadros.json");
  ASSERT_EQ(sb.enviar_evento("Twitch", "ChatMessage", quadros["twitch_chat_partes"]["data"]), 1);
  ASSERT_EQ(sb.enviar_evento("YouTube", "Message", quadros["youtube_message"]["data"]), 1);
  ASSERT_EQ(sb.enviar_evento("Kick", "ChatMessage", quadros["kick_chatmessage"]["data"]), 1);
  Json r;
  for (int i = 0; i < 300; ++i) {
    r = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/modulos/chat/mensagens?desde=0")).corpo);
    if (r.value("ultimo", 0) >= 3) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(r["msgs"].size(), 3u) << r.dump() << v.contexto();
  EXPECT_EQ(r["msgs"][0]["p"], "twitch");
  EXPECT_EQ(r["msgs"][0]["n"], "Fulano");
  EXPECT_EQ(r["msgs"][0]["b"], Json({"mod", "sub"}));
  EXPECT_EQ(r["msgs"][0]["ps"][0]["t"], "e");
  EXPECT_EQ(r["msgs"][1]["p"], "youtube");
  EXPECT_EQ(r["msgs"][2]["p"], "kick");
  EXPECT_EQ(r["msgs"][2]["n"], "Kickeiro");

  // The settings route runs on the loop and saves the choice in config.json.
  teste::Resposta c = teste::bruto(porta, teste::pedido("POST", "/api/modulos/chat/config", "X-Painel: 1\r\n",
                                                        "{\"plataforma\": \"kick\", \"ligada\": false}"));
  EXPECT_EQ(Json::parse(c.corpo).value("ok", false), true) << c.corpo;
  const Json cfg = Json::parse(nucleo::ler_bytes(v.dados.caminho() / "config.json"));
  EXPECT_EQ(cfg["chat"]["desligadas"], Json({"kick"})) << cfg.dump();
  EXPECT_EQ(cfg["chat"]["streamerbot"], true);
  // A Kick line now stays out of the chat.
  ASSERT_EQ(sb.enviar_evento("Kick", "ChatMessage", quadros["kick_chatmessage"]["data"]), 1);
  ASSERT_EQ(sb.enviar_evento("Twitch", "ChatMessage", quadros["twitch_chat_partes"]["data"]), 1);
  for (int i = 0; i < 300; ++i) {
    r = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/modulos/chat/mensagens?desde=3")).corpo);
    if (r.value("ultimo", 0) >= 4) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(r["msgs"].size(), 1u) << r.dump();
  EXPECT_EQ(r["msgs"][0]["p"], "twitch");
}

}  // namespace
