// The real program with the fake Streamer.bot (a WebSocket password in the vault, Twitch linked)
// and the fake game: the connection test from the console, an automatic message on TikTok (the
// action) and Twitch (direct), and a Twitch follow reaching the platform actions and the game.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "pares/streamerbot_falso.hpp"
#include "programa/cofre.hpp"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

TEST(StreamerbotReal, TesteMensagemEFollowAteOJogo) {
  pares::StreamerbotFalso falso;
  auto r = falso.roteiro();
  r.senha = "segredo";
  r.acoes = json::array({{{"name", "Mensagem do painel"}}});
  falso.roteiro(r);

  teste::OpcoesProgramaReal op;
  op.extra = json{{"streamerbot", {{"porta", falso.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}, {"plataformas", {"twitch"}}}}};
  op.antes_de_abrir = [](const std::filesystem::path& dados) {
    programa::Cofre(dados).gravar({{"streamerbot_senha", "segredo"}});
    std::ofstream(dados / "streamerbot_mensagens.json")
        << json{{"versao", 1},
                {"mensagens",
                 {{{"id", "m00000a"}, {"nome", "Oi"}, {"linhas", {"Olá chat"}}, {"plataformas", {"tiktok", "twitch"}},
                   {"primeiro_min", 0}, {"intervalo_min", 10}, {"so_ao_vivo", false}}}}}
               .dump();
    std::ofstream(dados / "acoes_plataformas.json")
        << json{{"versao", 1},
                {"acoes",
                 {{{"id", "a1b2c3d4e5"}, {"plataforma", "twitch"}, {"evento", "seguir"}, {"nome", "Valeu"},
                   {"linhas", {"say valeu pelo follow"}}}}}}
               .dump();
  };
  teste::ProgramaReal pr(op);
  auto& p = *pr.p;
  ASSERT_TRUE(p.esperar_saida("Registro de tudo", 60s)) << pr.contexto();
  EXPECT_TRUE(p.esperar_saida("Streamer.bot: 1 mensagem(ns) programada(s); desligado (ligue na aba Mensagens)", 5s))
      << pr.contexto();

  p.escrever("streamerbot testar\n");
  ASSERT_TRUE(p.esperar_saida("Streamer.bot: Conectado ao Streamer.bot 0.2.5. A ação 'Mensagem do painel' existe", 30s))
      << pr.contexto();

  p.escrever("streamerbot sim\n");
  ASSERT_TRUE(p.esperar_saida("Streamer.bot: mensagens automáticas LIGADAS.", 30s)) << pr.contexto();
  p.escrever("iniciar\n");
  ASSERT_TRUE(falso.esperar_pedidos("SendMessage", 1, 60s)) << pr.contexto();
  ASSERT_TRUE(falso.esperar_pedidos("DoAction", 1, 30s)) << pr.contexto();
  const json acao = falso.pedidos("DoAction")[0].corpo;
  EXPECT_EQ(acao["args"], (json{{"message", "Olá chat"}, {"plataforma", "tiktok"}, {"usarBot", true}}));
  const json msg = falso.pedidos("SendMessage")[0].corpo;
  EXPECT_EQ(msg["platform"], "twitch");
  EXPECT_EQ(msg["message"], "Olá chat");

  // The platform-events reader subscribed on its own thread; a follow goes the whole way.
  ASSERT_TRUE(falso.esperar_pedidos("Subscribe", 22, 60s)) << pr.contexto();
  ASSERT_TRUE(p.esperar_saida("Eventos das plataformas: lendo do Streamer.bot (", 30s)) << pr.contexto();
  EXPECT_GE(falso.enviar_evento("Twitch", "Follow", {{"user", {{"name", "Ana"}}}}), 1);
  bool chegou = false;
  for (int i = 0; i < 300 && !chegou; ++i) {
    for (const auto& c : pr.jogo.textos()) chegou = chegou || c.find("valeu pelo follow") != std::string::npos;
    if (!chegou) pr.jogo.esperar_comandos(pr.jogo.textos().size() + 1, 100ms);
  }
  EXPECT_TRUE(chegou) << pr.contexto();
}

}  // namespace
