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

// The member at `ponteiro` ("/a/b"), null when it is missing.
Json de(const Json& j, const std::string& ponteiro) {
  const Json::json_pointer p(ponteiro);
  return j.contains(p) ? j.at(p) : Json();
}

// The settings of these tests: the panel on `porta`, every module on (the chat too), Streamer.bot
// at the fake's port, and `mais`.
Json com_chat(int porta, const pares::StreamerbotFalso& sb, const Json& mais = Json::object()) {
  Json r{{"painel_modo", "janela"},
         {"painel_porta", porta},
         {"modulos_ativos", Json::object()},
         {"streamerbot", {{"porta", sb.porta()}}}};
  for (const auto& [k, v] : mais.items()) r[k] = v;
  return r;
}

TEST(ChatReal, StreamerbotNoPollDoPainel) {
  pares::StreamerbotFalso sb;
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = com_chat(porta, sb)});
  ASSERT_TRUE(v.p->esperar_saida("Chat: automático: procura o Streamer.bot e o TikFinity sozinho", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Chat: lendo o chat do Streamer.bot (Twitch, YouTube, Kick)", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Chat: contas ligadas no Streamer.bot: Twitch", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Chat: lendo o chat do TikFinity", 60s)) << v.contexto();

  // The panel's state: both readers reading, the linked account and what was detected by them.
  const Json estado = teste::get_ate(porta, "/api/estado", [](const Json& f) {
    const Json c = de(f, "/modulos/dados/chat");
    return de(c, "/fontes/streamerbot/estado") == "ok" && de(c, "/fontes/tiktok/estado") == "ok" &&
           !de(c, "/contas").is_null();
  });
  const Json chat = de(estado, "/modulos/dados/chat");
  EXPECT_EQ(de(chat, "/fontes/streamerbot/estado"), "ok") << estado.dump();
  EXPECT_EQ(de(chat, "/fontes/streamerbot/inscritos"), Json({"Twitch", "YouTube", "Kick"})) << chat.dump();
  EXPECT_EQ(de(chat, "/contas"), Json({"twitch"})) << chat.dump();
  EXPECT_EQ(de(chat, "/detectadas"), Json({"tiktok", "twitch"})) << chat.dump();
  EXPECT_EQ(de(chat, "/plataformas"), Json({"tiktok", "twitch"})) << chat.dump();
  EXPECT_EQ(de(chat, "/auto"), true);

  const Json quadros = fixtures::ler_json("streamerbot/quadros.json");
  ASSERT_EQ(sb.enviar_evento("Twitch", "ChatMessage", quadros["twitch_chat_partes"]["data"]), 1);
  ASSERT_EQ(sb.enviar_evento("YouTube", "Message", quadros["youtube_message"]["data"]), 1);
  ASSERT_EQ(sb.enviar_evento("Kick", "ChatMessage", quadros["kick_chatmessage"]["data"]), 1);
  Json r = teste::get_ate(porta, "/api/modulos/chat/mensagens?desde=0",
                          [](const Json& m) { return m.value("ultimo", 0) >= 3; });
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
  r = teste::get_ate(porta, "/api/modulos/chat/mensagens?desde=3", [](const Json& m) { return m.value("ultimo", 0) >= 4; });
  ASSERT_EQ(r["msgs"].size(), 1u) << r.dump();
  EXPECT_EQ(r["msgs"][0]["p"], "twitch");
}

// A line of the chat with this platform and text, in the answer's `msgs`.
std::size_t quantas(const Json& r, const std::string& p, const std::string& x) {
  std::size_t n = 0;
  for (const auto& m : r.value("msgs", Json::array())) n += m.value("p", "") == p && m.value("x", "") == x;
  return n;
}

std::size_t ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (auto i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) ++n;
  return n;
}

bool fill_de(const pares::ModJogo& jogo, const std::string& bid) {
  for (const auto& c : jogo.textos())
    if (c.find(" run fill ") != std::string::npos && c.find("minecraft:" + bid + " ") != std::string::npos) return true;
  return false;
}

// The run started, the live road reading TikFinity and the chat taking the frames from the road's
// connection (the chat's own, if it opened one before the road's, closes once the road's is
// there): a comment naming a block shows in the chat
// once and becomes one request, not two; the same block named on Twitch only shows.
TEST(ChatReal, BlocoSoPeloComentarioDoTikTok) {
  pares::StreamerbotFalso sb;
  const int porta = pares::porta_livre();
  // No wait per viewer, no repetition rule and room for more than one request each: a comment read
  // twice would be served twice instead of being refused.
  teste::ProgramaReal v({.extra = com_chat(porta, sb,
                                            {{"iniciar_ao_abrir", true},
                                             {"cooldown_por_pessoa_segundos", 0},
                                             {"blocos_repetidos_apos", 0},
                                             {"pedidos_na_fila_por_pessoa", 5}}),
                         .tikfinity_todas = true});
  ASSERT_TRUE(v.p->esperar_saida("Chat: lendo o chat do Streamer.bot (", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Chat: lendo o chat do TikFinity", 60s)) << v.contexto();
  // The live road's own link (the chat may have opened one before it, or none).
  ASSERT_TRUE(v.p->esperar_saida("Conectado ao TikFinity (", 60s)) << v.contexto();
  auto comentar = [&](const std::string& user, const std::string& texto) {
    ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Nick_" + user},
                                            {"comment", texto}, {"followRole", 1}}));
  };
  auto chat_ate = [&](const std::string& p, const std::string& x) {
    return teste::get_ate(porta, "/api/modulos/chat/mensagens?desde=0",
                          [&](const Json& r) { return quantas(r, p, x) > 0; });
  };

  comentar("ana", "pedra");
  ASSERT_TRUE(v.p->esperar_saida("FILA +1: Nick_ana pediu ", 60s)) << v.contexto();
  Json r = chat_ate("tiktok", "pedra");
  EXPECT_EQ(quantas(r, "tiktok", "pedra"), 1u) << r.dump();
  EXPECT_TRUE(teste::esperar_que([&] { return v.tf.abertas() == 1; }, 60s))
      << v.tf.abertas() << " connections to TikFinity stay open";

  ASSERT_EQ(sb.enviar_evento("Twitch", "ChatMessage", {{"text", "terra"}, {"user", {{"name", "Fulano"}, {"login", "fulano"}}}}), 1);
  r = chat_ate("twitch", "terra");
  EXPECT_EQ(quantas(r, "twitch", "terra"), 1u) << r.dump();

  // The live road takes comments in order: once a later one is queued and served, anything the
  // two lines above could have queued would be there before it.
  comentar("bia", "ouro");
  ASSERT_TRUE(v.p->esperar_saida("FILA +1: Nick_bia pediu ", 60s)) << v.contexto();
  for (int i = 0; i < 600 && !fill_de(v.jogo, "gold_block"); ++i) v.jogo.esperar_comandos(v.jogo.textos().size() + 1, 100ms);
  ASSERT_TRUE(fill_de(v.jogo, "gold_block")) << v.contexto();
  const std::string saida = v.p->saida();
  EXPECT_EQ(ocorrencias(saida, "FILA +1: Nick_ana pediu "), 1u) << v.contexto();
  EXPECT_EQ(ocorrencias(saida, "FILA +1: "), 2u) << v.contexto();
  EXPECT_TRUE(fill_de(v.jogo, "stone")) << v.contexto();
  EXPECT_FALSE(fill_de(v.jogo, "dirt")) << v.contexto();
  r = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/modulos/chat/mensagens?desde=0")).corpo);
  EXPECT_EQ(quantas(r, "tiktok", "pedra"), 1u) << r.dump();
}

}  // namespace
