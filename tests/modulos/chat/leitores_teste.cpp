// The chat's two readers on the fake Streamer.bot and the fake TikFinity (real sockets on
// 127.0.0.1): the source records, the console lines, the linked accounts, the messages reaching
// the list while polls, sends and the panel state run; and the watcher replacing a dead reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "apoio_chat.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/fixtures.hpp"
#include "nucleo/threads.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tikfinity_falso.hpp"

using teste::V;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace cf = programa::chat_fontes;

namespace {

bool esperar(const std::function<bool()>& f, std::chrono::milliseconds limite = 8000ms) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!f()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

cf::Tempos curtos() {
  cf::Tempos t;
  t.sessao = 2;
  t.pronto = 0.2;
  t.pronto_contas = 0.2;
  t.leitura = 1;
  t.desligado = 0.1;
  t.pausa_inicial = 0.1;
  t.pausa_maxima = 0.3;
  t.pausa_tikfinity = 0.1;
  return t;
}

bool tem(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The module destroyed and its reader threads gone (they may use the clock until then).
void encerrar(std::unique_ptr<modulos::chat::Modulo>& m) {
  auto threads = m->threads;
  m.reset();
  for (const auto& [fonte, vivo] : threads) {
    const auto v = vivo;
    EXPECT_TRUE(esperar([v] { return !v->load(); })) << fonte;
  }
}

}  // namespace

TEST(ChatLeitores, LeemStreamerbotETikFinity) {
  pares::StreamerbotFalso sb;
  pares::TikFinityFalso tf;
  teste::ContextoTeste c({{"streamerbot", {{"porta", std::to_string(sb.porta())}}}, {"tikfinity_ws", tf.url()}});
  auto m = std::make_unique<modulos::chat::Modulo>(*c.ctx);
  m->leitores.tempos = curtos();
  std::atomic<int> emitidas{0};
  c.ctx->escutar("chat_mensagem", [&](const json&) { ++emitidas; });
  m->_vigiar();
  ASSERT_EQ(m->threads.size(), 2u);
  ASSERT_TRUE(esperar([&] { return m->fontes()["streamerbot"]["estado"] == "ok" && m->fontes()["tiktok"]["estado"] == "ok"; }));
  ASSERT_TRUE(esperar([&] { return m->contas_sb().has_value(); }));
  EXPECT_EQ(*m->contas_sb(), V({"twitch"}));
  const json fonte = m->fontes()["streamerbot"];
  EXPECT_EQ(fonte["inscritos"], json({"Twitch", "YouTube", "Kick"}));  // one Subscribe for all: by source
  EXPECT_EQ(fonte["msg"], "");
  // The reader threads write their console lines just after the state and the accounts.
  for (const char* linha : {"Chat: lendo o chat do Streamer.bot (Twitch, YouTube, Kick)", "Chat: lendo o chat do TikFinity",
                            "Chat: contas ligadas no Streamer.bot: Twitch"})
    EXPECT_TRUE(esperar([&] { return tem(c.console_(), linha); })) << linha;

  // Polls, panel states and sends run while the readers deliver (ThreadSanitizer watches this).
  std::atomic<bool> fim{false};
  std::thread paineis([&] {
    while (!fim) {
      m->api("mensagens", {{"desde", {"0"}}});
      m->estado();
      m->resumo();
      m->_eco(teste::msg("twitch", "nada"));
    }
  });
  const json quadros = fixtures::ler_json("streamerbot/quadros.json");
  sb.enviar_evento("Twitch", "ChatMessage", quadros["twitch_chat_partes"]["data"]);
  sb.enviar_evento("YouTube", "Message", quadros["youtube_message"]["data"]);
  sb.enviar_evento("Kick", "ChatMessage", quadros["kick_chatmessage"]["data"]);
  ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"comment", "pedra"}}));
  ASSERT_TRUE(tf.enviar_evento("follow", {{"uniqueId", "bia"}, {"nickname", "Bia"}}));
  ASSERT_TRUE(esperar([&] { return emitidas.load() == 4 && m->api("mensagens", {})->at("evs").size() == 1; }));
  fim = true;
  paineis.join();

  const json r = *m->api("mensagens", {});
  std::map<std::string, json> por;
  for (const auto& x : r["msgs"]) por[x["p"]] = x;
  ASSERT_EQ(por.size(), 4u);
  EXPECT_EQ(por["twitch"]["n"], "Fulano");
  EXPECT_EQ(por["twitch"]["b"], json({"mod", "sub"}));
  EXPECT_EQ(por["twitch"]["ps"][0]["t"], "e");
  EXPECT_EQ(por["youtube"]["x"], "Olá do YouTube! ✓");
  EXPECT_EQ(por["kick"]["n"], "Kickeiro");
  EXPECT_EQ(por["tiktok"]["x"], "pedra");
  EXPECT_EQ(r["evs"][0]["tipo"], "seguir");
  const json e = *m->estado();
  EXPECT_EQ(e["plataformas"], json({"tiktok", "youtube", "twitch", "kick"}));

  // Streamer.bot goes away: the record follows, the accounts are forgotten, no diary line.
  sb.parar();
  ASSERT_TRUE(esperar([&] { return m->fontes()["streamerbot"]["estado"] != "ok"; }));
  EXPECT_FALSE(m->contas_sb().has_value());
  EXPECT_TRUE(c.linhas("CHAT").empty());
  encerrar(m);
}

TEST(ChatLeitores, TikFinityDeOutroComputadorEEstadosRepetidos) {
  teste::ContextoTeste c({{"tikfinity_ws", "ws://192.0.2.1:21213/"}, {"chat", {{"desligadas", {"youtube", "twitch", "kick"}}}}});
  auto m = std::make_unique<modulos::chat::Modulo>(*c.ctx);
  m->leitores.tempos = curtos();
  m->_vigiar();
  ASSERT_TRUE(esperar([&] { return m->fontes()["tiktok"]["estado"] == "erro"; }));
  EXPECT_EQ(m->fontes()["streamerbot"]["estado"], "desligado");  // every platform it reads is off
  const double desde = m->fontes()["tiktok"]["desde"];
  // The reader's thread writes the diary line just after the state.
  ASSERT_TRUE(esperar([&] { return !c.linhas("CHAT").empty(); }));
  // The same failure reported again writes nothing and keeps `desde`.
  m->_estado_fonte("tiktok")("erro", "Por segurança, o programa só conversa com o TikFinity deste PC (127.0.0.1).",
                             json::object());
  const auto linhas = c.linhas("CHAT");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].msg, "tiktok: Por segurança, o programa só conversa com o TikFinity deste PC (127.0.0.1).");
  EXPECT_TRUE(linhas[0].problema);
  EXPECT_EQ(m->fontes()["tiktok"]["desde"], desde);
  encerrar(m);
}

TEST(ChatLeitores, ConexaoEContas) {
  struct Caso {
    json cfg;
    int porta;
  };
  const Caso casos[] = {{json::object(), 8080},
                        {{{"streamerbot", {{"porta", "8081"}}}}, 8081},
                        {{{"streamerbot", {{"porta", "oito"}}}}, 8080},
                        {{{"streamerbot", {{"porta", ""}}}}, 8080},
                        {{{"streamerbot", "x"}}, 8080}};
  for (const auto& k : casos) {
    teste::Chat t(k.cfg);
    const auto cx = t->_conexao_streamerbot();
    EXPECT_EQ(cx.host, "127.0.0.1");
    EXPECT_EQ(cx.porta, k.porta) << k.cfg.dump();
    EXPECT_EQ(cx.senha, "");
  }
  teste::Chat t;
  t.c.ctx->servicos.por<modulos::chat::ServicoStreamerbotConexao>(
      "streamerbot_conexao", [] { return cf::Conexao{"localhost", 9000, "segredo"}; });
  EXPECT_EQ(t->_conexao_streamerbot().porta, 9000);

  t->_ao_contas(V({"youtube", "twitch"}));
  t->_ao_contas(V({"twitch", "youtube"}));  // the same, in another order: no line
  t->_ao_contas(V({}));
  t->_ao_contas(std::nullopt);
  EXPECT_EQ(t.c.console_(), V({"Chat: automático: procura o Streamer.bot e o TikFinity sozinho",
                               "Chat: contas ligadas no Streamer.bot: Twitch, YouTube",
                               "Chat: contas ligadas no Streamer.bot: nenhuma"}));
  EXPECT_FALSE(t->contas_sb());
  // "conectando" twice: one record, dated from the first report.
  auto estado = t->_estado_fonte("streamerbot");
  estado("conectando", "", json::object());
  const double desde = t->fontes()["streamerbot"]["desde"];
  t.relogio->avancar(3);
  estado("conectando", "", json::object());
  EXPECT_EQ(t->fontes()["streamerbot"]["desde"], desde);
}

// A reader whose peer drops every link as soon as it is made goes "ok", "offline", "ok"... at each
// attempt: its console lines ("lendo…" and the accounts) come once, and again only after the
// link's problem was told (or when what they say changed).
TEST(ChatLeitores, LinhasDeUmaLigacaoQueCaiSaemUmaVez) {
  teste::Chat t;
  const std::size_t antes = t.c.console_().size();
  auto sb = t->_estado_fonte("streamerbot");
  auto tt = t->_estado_fonte("tiktok");
  const json inscritos = {{"inscritos", {"Twitch"}}};
  for (int i = 0; i < 5; ++i) {
    sb("ok", "", inscritos);
    t->_ao_contas(V({"twitch"}));
    sb("offline", "Streamer.bot indisponível", json::object());
    t->_ao_contas(std::nullopt);
    tt("ok", "", json::object());
    tt("offline", "TikFinity indisponível (a conexão foi fechada)", json::object());
  }
  // Other subscriptions: said, as news.
  sb("ok", "", json{{"inscritos", {"Twitch", "Kick"}}});
  // A problem told (an error) and the link back: said again.
  tt("erro", "o TikFinity mandou algo que não é WebSocket", json::object());
  tt("ok", "", json::object());
  const auto linhas = t.c.console_();
  EXPECT_EQ(std::vector<std::string>(linhas.begin() + static_cast<long>(antes), linhas.end()),
            V({"Chat: lendo o chat do Streamer.bot (Twitch)", "Chat: contas ligadas no Streamer.bot: Twitch",
               "Chat: lendo o chat do TikFinity", "Chat: lendo o chat do Streamer.bot (Twitch, Kick)",
               "Chat: lendo o chat do TikFinity"}));
  // The panel's state still follows each report.
  EXPECT_EQ(t->fontes()["tiktok"]["estado"], "ok");
}

TEST(ChatLeitores, VigiaTrocaLeitorMorto) {
  teste::LacoManual l;
  teste::ContextoTeste c;
  auto m = std::make_unique<modulos::chat::Modulo>(*c.ctx);
  struct Contas {
    std::atomic<int> tiktok{0}, streamerbot{0};
    std::mutex mx;
    std::vector<std::string> nomes;
  };
  auto n = std::make_shared<Contas>();
  m->leitores.tiktok = [n](const std::string& url, auto&&...) {
    {
      std::lock_guard g(n->mx);
      n->nomes.push_back(nucleo::nome_da_thread() + " " + url);
    }
    ++n->tiktok;
    throw std::runtime_error("o leitor caiu");
  };
  m->leitores.streamerbot = [n](auto&&, auto&&, auto&&, auto&&, const std::shared_ptr<cf::Parar>& parar, auto&&) {
    ++n->streamerbot;
    while (!parar->esperar(3600)) {
    }
  };
  auto tarefas = m->tarefas();
  ASSERT_EQ(tarefas.size(), 1u);
  auto corpo = std::make_shared<modulos::CorpoTarefa>(std::move(tarefas[0]));
  nucleo::Tarefa tarefa = l.iniciar([corpo] { return std::move(*corpo); });
  ASSERT_TRUE(esperar([&] {
    return n->streamerbot.load() == 1 && n->tiktok.load() == 1 && !m->threads.at("tiktok")->load();
  }));
  const auto sb_vivo = m->threads.at("streamerbot");
  l.avancar(9.5, 0.5);
  EXPECT_EQ(n->tiktok.load(), 1);
  l.avancar(0.5, 0.5);  // the next pass, 10 s after the first
  ASSERT_TRUE(esperar([&] { return n->tiktok.load() == 2; }));
  EXPECT_EQ(m->threads.at("streamerbot"), sb_vivo);  // alive: left alone
  EXPECT_EQ(n->streamerbot.load(), 1);
  {
    std::lock_guard g(n->mx);
    EXPECT_EQ(n->nomes, V({"chat-tiktok ws://127.0.0.1:21213/", "chat-tiktok ws://127.0.0.1:21213/"}));
  }
  tarefa.cancelar();
  l.laco.rodar_pendentes();
  encerrar(m);
}
