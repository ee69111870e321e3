// The chat's settings and platform rules: cleaning the view options and platform lists, which
// platforms are on in automatic and manual mode, detection (Streamer.bot accounts, TikFinity
// connected, a platform's own recent messages), and which reader may run.
#include <gtest/gtest.h>

#include "apoio_chat.hpp"

using modulos::chat::limpar_plataformas;
using modulos::chat::limpar_ver;
using teste::V;
using json = nlohmann::ordered_json;

TEST(ChatRegras, LimparVerELimparPlataformas) {
  EXPECT_EQ(limpar_ver(json()), modulos::chat::PADRAO_VER());
  json v = limpar_ver({{"tamanho", "GRANDE"}, {"foto", 1}, {"hora", false}, {"outra", true}});
  EXPECT_EQ(v["tamanho"], "medio");
  EXPECT_EQ(v["foto"], false);
  EXPECT_EQ(v["hora"], false);
  EXPECT_FALSE(v.contains("outra"));
  EXPECT_EQ(v.size(), 6u);
  const json base = limpar_ver({{"tamanho", "grande"}, {"emblemas", false}});
  v = limpar_ver({{"foto", true}}, &base);
  EXPECT_EQ(v["tamanho"], "grande");
  EXPECT_EQ(v["emblemas"], false);
  EXPECT_EQ(v["foto"], true);

  const std::vector<std::string> vazia;
  EXPECT_EQ(limpar_plataformas(json::array({" Twitch ", "KICK", "twitch", "outra"})), V({"twitch", "kick"}));
  EXPECT_EQ(limpar_plataformas("twitch", &vazia), V({}));
  EXPECT_EQ(limpar_plataformas(json()), V({"tiktok", "youtube", "twitch", "kick"}));
  EXPECT_EQ(limpar_plataformas(json::array({1, nullptr, "YouTube"})), V({"youtube"}));
}

TEST(ChatRegras, TabelaDasPlataformasLigadas) {
  struct Caso {
    const char* nome;
    json chat;
    std::optional<std::vector<std::string>> contas;  // Streamer.bot's linked accounts
    bool tiktok_ok;                                   // TikFinity reader connected
    std::vector<std::string> vistas;                  // platforms with a message just now
    std::vector<std::string> on;
    bool ligado, ativo_sb, ativo_tt;
  };
  const Caso casos[] = {
      {"sem chave", json(), std::nullopt, false, {}, {}, false, true, true},
      {"chave que não é registro", "x", std::nullopt, false, {}, {}, false, true, true},
      {"auto em texto segue automático", {{"auto", "false"}}, std::nullopt, false, {}, {}, false, true, true},
      {"contas detectam, tiktok nas contas não", {}, V({"kick", "tiktok"}), false, {}, V({"kick"}), true, true, true},
      {"tikfinity ok detecta o TikTok", {}, std::nullopt, true, {}, V({"tiktok"}), true, true, true},
      {"desligada vence escolhida e detectada",
       {{"desligadas", {"twitch"}}, {"plataformas", {"twitch"}}}, V({"twitch", "youtube"}), false, {},
       V({"youtube"}), true, true, true},
      {"as três do Streamer.bot desligadas", {{"desligadas", {"youtube", "twitch", "kick"}}}, std::nullopt, false,
       {}, {}, false, false, true},
      {"Kick ainda lida", {{"desligadas", {"youtube", "twitch"}}}, std::nullopt, false, {}, {}, false, true, true},
      {"mensagem própria detecta", {}, std::nullopt, false, V({"youtube"}), V({"youtube"}), true, true, true},
      {"manual sem o interruptor", {{"auto", false}, {"plataformas", {"kick"}}}, std::nullopt, false, {}, V({"kick"}),
       false, false, false},
      {"manual ligado", {{"auto", false}, {"plataformas", {"kick"}}, {"ligado", 1}}, std::nullopt, true, {},
       V({"kick"}), true, true, false},
      {"manual ignora desligadas e detecção",
       {{"auto", false}, {"plataformas", {"kick"}}, {"desligadas", {"kick"}}, {"ligado", true}}, V({"twitch"}), true,
       {}, V({"kick"}), true, true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::Chat t(c.chat.is_null() ? json::object() : teste::Chat::cfg_chat(c.chat));
    if (c.contas) t->_ao_contas(*c.contas);
    if (c.tiktok_ok) t->_estado_fonte("tiktok")("ok", "", json::object());
    for (const auto& p : c.vistas) ASSERT_TRUE(t->adicionar(teste::msg(p, "oi")));
    EXPECT_EQ(t->_plataformas(), c.on);
    EXPECT_EQ(t->ligado(), c.ligado);
    EXPECT_EQ(t->_ativo("streamerbot"), c.ativo_sb);
    EXPECT_EQ(t->_ativo("tiktok"), c.ativo_tt);
  }
}

TEST(ChatRegras, MensagemDetectaPorDezMinutos) {
  teste::Chat t;
  ASSERT_TRUE(t->adicionar(teste::msg("youtube", "oi")));
  t.relogio->avancar(599);
  EXPECT_EQ(t->_plataformas(), V({"youtube"}));
  t.relogio->avancar(1);
  EXPECT_EQ(t->_plataformas(), V({}));
  // A sample line keeps nothing detected.
  ASSERT_TRUE(t->adicionar(teste::msg("kick", "oi", true)));
  EXPECT_EQ(t->_plataformas(), V({}));
}

TEST(ChatRegras, PrimeiraLinhaEMensagemDoConstrutor) {
  {
    teste::Chat t;
    EXPECT_EQ(t.c.console_(), V({"Chat: automático: procura o Streamer.bot e o TikFinity sozinho"}));
  }
  {
    teste::Chat t(teste::Chat::cfg_chat({{"auto", false}, {"plataformas", {"kick"}}, {"ligado", true}}));
    EXPECT_EQ(t.c.console_(), V({"Chat: LIGADO"}));
  }
  {
    teste::Chat t(teste::Chat::cfg_chat({{"auto", false}}));
    EXPECT_EQ(t.c.console_(), V({"Chat: desligado (ligue no painel)"}));
    // The services, in their order; chat_adicionar is the main program's way in for the demo's lines.
    const auto nomes = t.c.ctx->servicos.nomes();
    EXPECT_EQ(nomes, V({"chat_resumo", "chat_enviar_todos", "chat_limpar", "chat_evento", "chat_adicionar",
                        "chat_plataformas", "chat_mensagens", "chat_exemplo", "chat_evento_exemplos"}));
  }
}
