// The real program with the fake Streamer.bot (a WebSocket password in the vault, Twitch linked)
// and the fake game: the connection test from the console, an automatic message on TikTok (the
// action) and Twitch (direct), a Twitch follow reaching the platform actions, the game, the event
// list and the chat's events, a line sent from the chat whose echo stays out of it, and followers
// on Twitch and Kick whose names are command syntax reaching the game as plain words.
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/principal/apoio/navegador_apoio.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "tests/principal/apoio/textos_hostis.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "programa/dados/cofre.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

json linha_twitch(const std::string& nome, const std::string& texto) {
  return {{"text", texto}, {"user", {{"name", nome}, {"login", nome}}}};
}

bool tem_linha(const json& r, const std::string& x) {
  for (const auto& m : r.value("msgs", json::array()))
    if (m.value("x", "") == x) return true;
  return false;
}

TEST(StreamerbotReal, TesteMensagemEFollowAteOJogo) {
  pares::StreamerbotFalso falso;
  auto r = falso.roteiro();
  r.senha = "segredo";
  r.acoes = json::array({{{"name", "Mensagem do painel"}}});
  r.contas = json{{"status", "ok"}, {"platforms", {{"twitch", {{"broadcastUser", "eu"}}}, {"kick", {{"broadcastUser", "eu"}}}}}};
  falso.roteiro(r);

  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  // The chat on, reading Twitch through Streamer.bot only (TikFinity is the live road's here).
  op.extra = json{{"streamerbot", {{"porta", falso.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}, {"plataformas", {"twitch"}}, {"desligadas", {"tiktok"}}}},
                  {"modulos_ativos", {{"chat", true}}},
                  {"painel_modo", "janela"},
                  {"painel_porta", painel}};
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
                   {"linhas", {"say valeu pelo follow", "kill {nickname}"}}},
                  {{"id", "b1b2c3d4e5"}, {"plataforma", "kick"}, {"evento", "seguir"}, {"nome", "No Kick"},
                   {"linhas", {"say no kick {nickname}"}}}}}}
               .dump();
  };
  teste::ProgramaReal pr(op);
  auto& p = *pr.p;
  ASSERT_TRUE(p.esperar_saida("Registro de tudo", 60s)) << pr.contexto();
  EXPECT_TRUE(p.esperar_saida("Streamer.bot: 1 mensagem(ns) programada(s); desligado (ligue na aba Mensagens)", 60s))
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
  ASSERT_TRUE(p.esperar_saida("Chat: lendo o chat do Streamer.bot (Twitch, YouTube, Kick)", 30s)) << pr.contexto();
  EXPECT_GE(falso.enviar_evento("Twitch", "Follow", {{"user", {{"name", "Ana"}}}}), 1);
  bool chegou = false;
  for (int i = 0; i < 300 && !chegou; ++i) {
    for (const auto& c : pr.jogo.textos()) chegou = chegou || c.find("valeu pelo follow") != std::string::npos;
    if (!chegou) pr.jogo.esperar_comandos(pr.jogo.textos().size() + 1, 100ms);
  }
  EXPECT_TRUE(chegou) << pr.contexto();

  // The event list's first entry, and the follow line among the chat's events.
  const json estado = teste::get_ate(painel, "/api/estado", [](const json& f) {
    return f.contains(json::json_pointer("/modulos/dados/eventos_plat/eventos/0"));
  });
  const json& evs = estado.at(json::json_pointer("/modulos/dados/eventos_plat/eventos"));
  ASSERT_EQ(evs.size(), 1u) << estado.dump();
  EXPECT_EQ(evs[0]["id"], "p1");
  EXPECT_EQ(evs[0]["tipo"], "seguir");
  EXPECT_EQ(evs[0]["p"], "twitch");
  EXPECT_EQ(evs[0]["n"], "Ana");
  json m = teste::get_ate(painel, "/api/modulos/chat/mensagens?desde=0&desde_ev=0",
                          [](const json& c) { return !c.value("evs", json::array()).empty(); });
  ASSERT_EQ(m["evs"].size(), 1u) << m.dump();
  EXPECT_EQ(m["evs"][0]["tipo"], "seguir");
  EXPECT_EQ(m["evs"][0]["p"], "twitch");
  EXPECT_EQ(m["evs"][0]["n"], "Ana");
  EXPECT_EQ(m["evs"][0]["k"], "ep-p1");

  // A line sent from the chat goes out as a Twitch message; Twitch's echo of it is swallowed, the
  // next viewer line is not.
  const std::string enviado = "Valeu pela   visita!";
  teste::Resposta e = teste::bruto(painel, teste::pedido("POST", "/api/modulos/chat/enviar", "X-Painel: 1\r\n",
                                                         json{{"texto", enviado}, {"plataformas", {"twitch"}}}.dump()));
  EXPECT_EQ(json::parse(e.corpo).value("ok", false), true) << e.corpo;
  ASSERT_TRUE(falso.esperar_pedidos("SendMessage", 2, 30s)) << pr.contexto();
  const json envio = falso.pedidos("SendMessage")[1].corpo;
  EXPECT_EQ(envio["platform"], "twitch");
  EXPECT_EQ(envio["message"], "Valeu pela visita!");
  ASSERT_EQ(falso.enviar_evento("Twitch", "ChatMessage", linha_twitch("eu", "valeu pela visita!")), 1);
  ASSERT_EQ(falso.enviar_evento("Twitch", "ChatMessage", linha_twitch("Bia", "de nada")), 1);
  m = teste::get_ate(painel, "/api/modulos/chat/mensagens?desde=0", [](const json& c) { return tem_linha(c, "de nada"); });
  ASSERT_TRUE(tem_linha(m, "de nada")) << m.dump();
  EXPECT_FALSE(tem_linha(m, "valeu pela visita!")) << m.dump();
  EXPECT_EQ(m["msgs"].size(), 1u) << m.dump();

  // Followers named like a selector and a placeholder, on Twitch and on Kick: the actions' lines
  // reach the game with the name as a plain word.
  const auto chegou_no_jogo = [&pr](const std::string& linha) {
    for (int i = 0; i < 300; ++i) {
      for (const auto& c : pr.jogo.textos())
        if (c == linha) return true;
      pr.jogo.esperar_comandos(pr.jogo.textos().size() + 1, 100ms);
    }
    return false;
  };
  EXPECT_GE(falso.enviar_evento("Twitch", "Follow", {{"user", {{"name", "@e[type=!player] {jogador}"}}}}), 1);
  EXPECT_TRUE(chegou_no_jogo("kill etypeplayer_jogador")) << pr.contexto();
  EXPECT_GE(falso.enviar_evento("Kick", "Follow", {{"user", {{"name", "@a {jogador}"}}}}), 1);
  EXPECT_TRUE(chegou_no_jogo("say no kick a jogador")) << pr.contexto();
  for (const auto& c : pr.jogo.textos()) {
    if (c.rfind("kill ", 0) == 0 && c.find("marker") == std::string::npos) {
      EXPECT_TRUE(c == "kill Ana" || c == "kill etypeplayer_jogador") << c;
    }
  }

  // A follower named like the program's failure words: the action's closing line shows the name and
  // is filed as a note, not as a problem.
  EXPECT_GE(falso.enviar_evento("Twitch", "Follow", {{"user", {{"name", "Erro Falhou"}}}}), 1);
  ASSERT_TRUE(p.esperar_saida("AÇÃO 'Twitch: Valeu' de Erro Falhou concluída", 60s)) << pr.contexto();
  ASSERT_TRUE(pr.no_diario("AÇÃO 'Twitch: Valeu' de Erro Falhou concluída")) << pr.diario();
  for (const auto& l : teste::linhas_marcadas(pr.diario(), 0)) EXPECT_EQ(l.find("Erro Falhou"), std::string::npos) << l;
}

// Streamer.bot streams a source as soon as its Subscribe is answered: lines that come between the
// first reply and the last one are the live's, as is any line once every Subscribe is answered.
TEST(StreamerbotReal, LinhasEntreAsAssinaturasChegamAoChat) {
  pares::StreamerbotFalso falso;
  const auto evento = [](const std::string& fonte, const json& dados) {
    return json{{"timestamp", "2026-01-01T00:00:00.0000000-03:00"},
                {"event", {{"source", fonte}, {"type", "ChatMessage"}}},
                {"data", dados}}
        .dump();
  };
  auto r = falso.roteiro();
  r.apos_primeira_assinatura = {evento("Twitch", linha_twitch("Ana", "primeira logo depois")),
                                "{\"id\": \"de-outro-pedido\", \"status\": \"ok\"}",
                                evento("Kick", linha_twitch("Bia", "segunda logo depois"))};
  falso.roteiro(r);
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  op.extra = json{{"streamerbot", {{"porta", falso.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}, {"plataformas", {"twitch", "kick"}}, {"desligadas", {"tiktok"}}}},
                  {"modulos_ativos", {{"chat", true}, {"eventos_plat", false}}},
                  {"painel_modo", "janela"},
                  {"painel_porta", painel}};
  teste::ProgramaReal pr(op);
  ASSERT_TRUE(pr.p->esperar_saida("Chat: lendo o chat do Streamer.bot (", 90s)) << pr.contexto();
  ASSERT_GE(falso.enviar_evento("Twitch", "ChatMessage", linha_twitch("Caio", "com tudo assinado")), 1);
  const json m = teste::get_ate(painel, "/api/modulos/chat/mensagens?desde=0", [](const json& c) {
    return tem_linha(c, "com tudo assinado") && tem_linha(c, "primeira logo depois") &&
           tem_linha(c, "segunda logo depois");
  });
  for (const char* x : {"primeira logo depois", "segunda logo depois", "com tudo assinado"})
    EXPECT_TRUE(tem_linha(m, x)) << x << "\n" << m.dump() << pr.contexto();
  EXPECT_EQ(m.value("msgs", json::array()).size(), 3u) << m.dump();
}

// Streamer.bot's port answered by something that is not a WebSocket: the chat's reader retries on
// its own, and the failure is one problem line in the diary, not one per retry.
TEST(StreamerbotReal, FalhaQuePersisteEUmaLinhaSoNoDiario) {
  pares::ServidorHttp outro([](const pares::Pedido&) {
    pares::Resposta r;
    r.status = 404;
    return r;
  });
  teste::OpcoesProgramaReal op;
  op.extra = json{{"streamerbot", {{"porta", outro.porta()}, {"ligado", false}}},
                  {"chat", {{"ligado", true}, {"plataformas", {"twitch"}}, {"desligadas", {"tiktok"}}}},
                  {"modulos_ativos", {{"chat", true}, {"eventos_plat", false}}}};
  teste::ProgramaReal pr(op);
  // Three attempts of the reader, each refused the same way.
  ASSERT_TRUE(outro.esperar_pedidos(3, 90s)) << pr.contexto();
  ASSERT_TRUE(pr.p->esperar_saida("Registro de tudo", 30s)) << pr.contexto();
  std::string diario;
  const std::string falha = "streamerbot: isso não parece um servidor WebSocket";
  // The third refusal's line, when one were written, is in the file by the fourth attempt.
  ASSERT_TRUE(outro.esperar_pedidos(4, 90s)) << pr.contexto();
  {
    std::ifstream f(pr.dados.caminho() / "registro.txt", std::ios::binary);
    diario.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::size_t linhas = 0;
  for (auto p = diario.find(falha); p != std::string::npos; p = diario.find(falha, p + 1)) ++linhas;
  EXPECT_EQ(linhas, 1u) << diario;
}

// The password typed in the panel's Conexão tab reaches the connection: the fake Streamer.bot,
// which closes on a wrong Authenticate, reports the link up, and the password lives in the vault,
// never in config.json.
TEST(StreamerbotReal, SenhaDigitadaNoPainelChegaAConexao) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  pares::StreamerbotFalso falso;
  auto r = falso.roteiro();
  r.senha = "segredo do painel";
  r.acoes = json::array({{{"name", "Mensagem do painel"}}});
  falso.roteiro(r);
  const int painel = pares::porta_livre();
  teste::OpcoesProgramaReal op;
  op.extra = json{{"modulos_ativos", {{"chat", false}, {"eventos_plat", false}}},
                  {"painel_modo", "janela"},
                  {"painel_porta", painel}};
  teste::ProgramaReal pr(op);
  ASSERT_TRUE(pr.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << pr.contexto();
  auto [rc, saida] = teste::rodar_roteiro("abas_navegador.mjs 'http://127.0.0.1:" + std::to_string(painel) +
                                          "/' senha " + std::to_string(falso.porta()) + " 'segredo do painel'");
  EXPECT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << pr.contexto();
  EXPECT_EQ(saida.find("FALHA"), std::string::npos) << teste::falhas_do_roteiro(saida) << saida;
  const auto autenticacoes = falso.pedidos("Authenticate");
  ASSERT_FALSE(autenticacoes.empty()) << pr.contexto();
  EXPECT_TRUE(autenticacoes.back().corpo.contains("authentication")) << autenticacoes.back().texto;
  const std::string cfg = teste::ler(pr.dados.caminho() / "config.json");
  EXPECT_EQ(cfg.find("segredo"), std::string::npos) << cfg;
  EXPECT_EQ(programa::Cofre(pr.dados.caminho()).ler().value("streamerbot_senha", ""), "segredo do painel");
}

// Subs and gifted subs on Twitch, Kick and YouTube from viewers whose names are hostile in every
// way a command reads syntax, through the platform actions' placeholders: each line the game
// receives keeps the shape the streamer wrote.
TEST(StreamerbotReal, SubsEPresentesComNomesHostisGuardamAForma) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  pares::StreamerbotFalso falso;
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.extra = json{{"streamerbot", {{"porta", falso.porta()}, {"ligado", false}}},
                  {"iniciar_ao_abrir", true},
                  {"chat", {{"ligado", true}, {"plataformas", {"twitch", "youtube", "kick"}}, {"desligadas", {"tiktok"}}}},
                  {"modulos_ativos", {{"chat", true}, {"eventos_plat", true}, {"acoes_plat", true}}}};
  op.jogo_padrao = pares::ModJogo::ok("1");
  op.saltos = &saltos;  // the actions' limit of 5 in 10 s passes with a jump, not a wait
  struct Fonte {
    const char *fonte, *tipo, *plataforma, *evento;
  };
  const Fonte fontes[] = {{"Twitch", "Sub", "twitch", "sub"},
                          {"Twitch", "GiftSub", "twitch", "presente"},
                          {"Kick", "GiftSubscription", "kick", "presente"},
                          {"YouTube", "NewSponsor", "youtube", "sub"},
                          {"Kick", "Resubscription", "kick", "renovou"}};
  op.antes_de_abrir = [&fontes](const std::filesystem::path& dados) {
    json acoes = json::array();
    int k = 0;
    for (const Fonte& f : fontes)
      acoes.push_back({{"id", "a" + std::to_string(++k) + "b2c3d4e5"}, {"plataforma", f.plataforma}, {"evento", f.evento},
                       {"nome", "Hostil " + std::to_string(k)}, {"linhas", teste::LINHAS_HOSTIS}});
    std::ofstream(dados / "acoes_plataformas.json") << json{{"versao", 1}, {"acoes", acoes}}.dump();
  };
  teste::ProgramaReal pr(op);
  ASSERT_TRUE(pr.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << pr.contexto();
  ASSERT_TRUE(pr.p->esperar_saida("Eventos das plataformas: lendo do Streamer.bot (", 60s)) << pr.contexto();
  // And names that would clear or colour the terminal or set its title.
  std::vector<std::string> nomes = teste::textos_hostis();
  for (const char* t : {"\x1b[2J\x1b[31mX\x1b[0m", "a\x07\x1b]0;titulo\x07" "b", "x\xc2\x9b" "2Jy"}) nomes.emplace_back(t);
  int k = 0;
  for (const std::string& h : nomes) {
    const Fonte& f = fontes[k++ % std::size(fontes)];
    SCOPED_TRACE(std::string(f.fonte) + " " + f.tipo + ": " + h);
    const std::size_t antes = pr.jogo.textos().size();
    ASSERT_GE(falso.enviar_evento(f.fonte, f.tipo,
                                  {{"user", {{"name", h}, {"login", h}}}, {"recipient", {{"name", h}}}, {"cumulativeMonths", 3},
                                   {"message", h}, {"subTier", "1000"}}),
              1);
    std::vector<std::string> cs;
    ASSERT_TRUE(teste::esperar_que(
        [&] {
          cs = pr.jogo.textos();
          for (std::size_t i = antes; i < cs.size(); ++i)
            if (cs[i] == "say fim hostil") return true;
          return false;
        },
        60s))
        << pr.contexto();
    std::set<std::string> vistos;
    std::string recebidos;
    for (std::size_t i = antes; i < cs.size(); ++i) {
      recebidos += cs[i] + "\n";
      teste::conferir_linha_hostil(cs[i], vistos);
    }
    EXPECT_EQ(vistos.size(), 5u) << recebidos;
    saltos.saltar(11);
  }
  // Nor did the names reach the diary or the console as they were sent.
  teste::sem_controles_de_espectador(pr.diario());
  teste::sem_controles_de_espectador(pr.p->saida());
}

}  // namespace
