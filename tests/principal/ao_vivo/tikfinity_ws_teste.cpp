// The TikFinity client end to end against the fake TikFinity, on the manual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "pares/ouvinte_mudo.hpp"
#include "pares/servidor_http.hpp"
#include "pares/tikfinity_falso.hpp"
#include "programa/chat/quadros_tikfinity.hpp"
#include "tests/principal/apoio/ao_vivo_apoio.hpp"

using namespace std::chrono_literals;
using principal::JsonAV;

namespace {

struct Ligado : teste::AoVivoFalso {
  pares::TikFinityFalso tf;
  nucleo::Tarefa tarefa;

  // `derrubando`: the fake drops each link right after its handshake from the first one on.
  explicit Ligado(std::string url = {}, bool derrubando = false) {
    tf.derrubar_ao_ligar(derrubando);
    (*cfg)["tikfinity_ws"] = url.empty() ? tf.url() : url;
    tarefa = lm.iniciar([this] { return av->ws_loop(); });
  }
  ~Ligado() {
    tarefa.cancelar();
    tf.derrubar();
    ate([this] { return tarefa.terminou(); });
  }
  // Runs the loop until `pronto` (a minute of real time only bounds a test that went wrong).
  bool ate(const std::function<bool()>& pronto) {
    auto fim = std::chrono::steady_clock::now() + 60s;
    lm.laco.rodar_ate([&] { return pronto() || std::chrono::steady_clock::now() > fim; });
    return pronto();
  }
  // Lets the loop run for a while of real time (the client's socket works on real time).
  void deixar_rodar(std::chrono::milliseconds quanto) {
    auto fim = std::chrono::steady_clock::now() + quanto;
    lm.laco.rodar_ate([&] { return std::chrono::steady_clock::now() > fim; });
  }
  bool conectar(int n) {
    return ate([&] { return tf.conexoes() >= n && st->ws_ok; });
  }
};

}  // namespace

TEST(TikfinityWs, QuadrosChegamAoRoteadorEmOrdem) {
  Ligado l;
  ASSERT_TRUE(l.conectar(1));
  EXPECT_TRUE(l.tem_log("Conectado ao TikFinity (" + l.tf.url() + "). Esperando a live..."));
  l.acao("Rosa", {{"linhas", {"say oi"}}});
  ASSERT_TRUE(l.tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"comment", "pedra"}}));
  ASSERT_TRUE(l.tf.enviar_texto("{não é json"));
  ASSERT_TRUE(l.tf.enviar_binario(JsonAV{{"event", "comment"}, {"data", {{"uniqueId", "bia"}, {"comment", "lã"}}}}.dump()));
  // a binary frame whose text holds a byte that is not UTF-8
  std::string ruim = R"({"event":"chat","data":{"uniqueId":"caio","comment":"a)" + std::string("\xff") + R"(b"}})";
  ASSERT_TRUE(l.tf.enviar_binario(ruim));
  ASSERT_TRUE(l.tf.enviar_evento("chat", {{"uniqueId", "dani"}, {"comment", "explode"}}));  // the intake fails
  for (auto [n, fim] : std::vector<std::pair<int, bool>>{{1, false}, {5, false}, {10, true}}) {
    ASSERT_TRUE(l.tf.enviar_evento("gift", {{"uniqueId", "ana"}, {"giftName", "Rosa"}, {"repeatCount", n},
                                            {"giftType", 1}, {"repeatEnd", fim}, {"msgId", n}}));
  }
  ASSERT_TRUE(l.tf.enviar_evento("gift", {{"uniqueId", "ana"}, {"giftName", "Rosa"}, {"repeatCount", 10},
                                          {"giftType", 1}, {"repeatEnd", true}, {"msgId", "outra"}}));
  ASSERT_TRUE(l.tf.enviar_evento("roomUser", {{"viewerCount", 3}}));
  ASSERT_TRUE(l.ate([&] { return l.live.size() >= 9; }));
  l.lm.laco.rodar_pendentes();

  ASSERT_EQ(l.chats.size(), 3u);
  EXPECT_EQ(std::get<2>(l.chats[0]), "pedra");
  EXPECT_EQ(std::get<0>(l.chats[2]), "caio");
  EXPECT_EQ(std::get<2>(l.chats[2]), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(l.av->descartados, 1);  // the text that is not JSON
  EXPECT_EQ(l.excecoes, std::vector<std::string>{"handle_message (um evento foi perdido)"});
  ASSERT_EQ(l.execucoes.size(), 3u);
  EXPECT_EQ(l.execucoes[0].repeat + l.execucoes[1].repeat + l.execucoes[2].repeat, 10);
  EXPECT_EQ(l.execucoes[2].repeat, 5);
  // the live detector hears every JSON frame, in lower case, and never the broken one
  EXPECT_EQ(l.live.front(), "chat");
  EXPECT_EQ(l.live.back(), "roomuser");
  EXPECT_TRUE(l.st->ws_ok);
  EXPECT_EQ(l.tf.conexoes(), 1);
}

// TikFinity runs on this computer: whatever it sends while the link waits is lost, and a
// connection attempt costs nothing, so a link that held (here it stayed up 5 s) is tried again
// after half a second.
TEST(TikfinityWs, FechamentoOrdenadoVoltaEmMeioSegundo) {
  Ligado l;
  ASSERT_TRUE(l.conectar(1));
  l.lm.relogio->avancar(5.0);
  l.tf.fechar();
  ASSERT_TRUE(l.ate([&] { return !l.st->ws_ok && l.lm.relogio->pendentes() > 0; }));
  EXPECT_EQ(l.conta_diario("TIKFINITY|a conexão com o TikFinity foi ENCERRADA (ele fechou?). Reconectando..."), 1);
  EXPECT_EQ(l.st->ws_falhas, 0);
  l.lm.relogio->avancar(0.45);
  l.lm.laco.rodar_pendentes();
  EXPECT_EQ(l.tf.conexoes(), 1);
  l.lm.relogio->avancar(0.05);
  ASSERT_TRUE(l.conectar(2));
  EXPECT_EQ(l.conta_log("Conectado ao TikFinity"), 2);
}

TEST(TikfinityWs, QuedaVoltaEmMeioSegundo) {
  // A link that held (it stayed up 5 s) dropped without a close frame: the failure path, retried
  // after half a second.
  Ligado l;
  ASSERT_TRUE(l.conectar(1));
  l.lm.relogio->avancar(5.0);
  l.tf.derrubar();
  ASSERT_TRUE(l.ate([&] { return l.st->ws_falhas == 1; }));
  EXPECT_FALSE(l.st->ws_ok);
  EXPECT_EQ(l.conta_log("TikFinity indisponível ("), 1);
  ASSERT_TRUE(l.ate([&] { return l.lm.relogio->pendentes() > 0; }));
  l.lm.relogio->avancar(0.45);
  l.lm.laco.rodar_pendentes();
  EXPECT_EQ(l.tf.conexoes(), 1);
  l.lm.relogio->avancar(0.1);
  ASSERT_TRUE(l.conectar(2));
  // The failure count ends with a link that held: this one's fall is the first of a new outage.
  EXPECT_EQ(l.st->ws_falhas, 1);
  l.lm.relogio->avancar(5.0);
  l.tf.derrubar();
  ASSERT_TRUE(l.ate([&] { return !l.st->ws_ok && l.lm.relogio->pendentes() > 0; }));
  EXPECT_EQ(l.st->ws_falhas, 1);
  EXPECT_EQ(l.conta_log("TikFinity indisponível ("), 2);
}

// A TikFinity that takes the connection and never answers the handshake: the attempt fails after
// its limit (10 s of real time, the socket's) and the next one follows, where the link would
// otherwise wait for good.
TEST(TikfinityWs, HandshakeSemRespostaTemPrazo) {
  pares::OuvinteMudo mudo(false);
  Ligado l(mudo.url());
  ASSERT_TRUE(l.ate([&] { return l.st->ws_falhas == 1 && l.lm.relogio->pendentes() > 0; }));
  EXPECT_FALSE(l.st->ws_ok);
  EXPECT_TRUE(l.tem_log("TikFinity indisponível (o tempo acabou)")) << l.conta_log("TikFinity indisponível");
  // The next attempt waits out the usual pause.
  EXPECT_NEAR(l.lm.relogio->ate_o_proximo().value_or(-1), 5.0, 1e-6);
}

// A TikFinity whose every link drops as soon as its handshake is answered is no TikFinity up: the
// pause stays that of a failure (5 s), where the half second of a link that held would knock ten
// times as often, and the outage is told as one, not with a "connected" and an "unavailable" line
// at every attempt. One whose link held and then went for good is tried every half second for
// the first three minutes past its fall, then every 5 s.
TEST(TikfinityWs, LigacaoQueNaoSeguraGuardaAPausa) {
  struct Caso {
    const char* nome;
    bool segurou_antes;  // a link held (it stayed up 5 s) before the drops began
    bool derruba;        // each later link drops at once; else nothing listens any more
    int conectado;       // "connected" lines: the link that held and the first that dropped after it
    std::string quadro;  // sent on each link before its drop
  };
  const std::string sala = JsonAV{{"event", "roomUser"}, {"data", {{"viewerCount", 3}}}}.dump();
  const Caso casos[] = {{"cai ao ligar desde o início", false, true, 1, ""},
                        {"um quadro e cai, desde o início", false, true, 1, sala},
                        {"segurou, depois cai ao ligar", true, true, 2, ""},
                        {"segurou, depois sumiu", true, false, 1, ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Ligado l({}, c.derruba && !c.segurou_antes);
    if (c.derruba && !c.segurou_antes) l.tf.derrubar_ao_ligar(true, c.quadro);
    if (c.segurou_antes) {
      ASSERT_TRUE(l.conectar(1));
      l.lm.relogio->avancar(5.0);
    }
    if (c.derruba) l.tf.derrubar_ao_ligar(true, c.quadro);
    if (c.segurou_antes) {
      if (c.derruba)
        l.tf.derrubar();
      else
        l.tf.cair();
    }
    // The attempts over 3 minutes and 40 s of the program's clock: the pause after each one.
    double passado = 0.0;
    std::vector<double> pausas;
    for (long long n = 1; passado < 220.0; ++n) {
      ASSERT_TRUE(l.ate([&] { return l.st->ws_falhas == n && l.lm.relogio->pendentes() > 0; })) << n;
      const auto falta = l.lm.relogio->ate_o_proximo();
      ASSERT_TRUE(falta) << n;
      pausas.push_back(*falta);
      passado += *falta;
      l.lm.relogio->avancar(*falta);
    }
    const double rapida = c.segurou_antes ? 0.5 : 5.0;
    double ate = 0.0;
    for (std::size_t i = 0; i < pausas.size(); ++i) {
      EXPECT_NEAR(pausas[i], ate <= 180.0 ? rapida : 5.0, 1e-6) << i << " at " << ate;
      ate += pausas[i];
    }
    EXPECT_EQ(pausas.back(), 5.0);
    // One "unavailable" line for the outage (the next is due after five minutes of it), and one
    // more when the pace it told changes.
    EXPECT_EQ(l.conta_log("TikFinity indisponível ("), c.segurou_antes ? 2 : 1);
    if (c.segurou_antes) { EXPECT_TRUE(l.tem_log("Tentando de novo a cada 5s...")); }
    EXPECT_EQ(l.conta_log("Conectado ao TikFinity"), c.conectado);
    if (c.derruba) { EXPECT_GE(l.tf.conexoes(), static_cast<int>(pausas.size())); }
  }
}

TEST(TikfinityWs, CancelarTerminaEmQualquerEspera) {
  // A connect that the kernel never completes, a handshake nobody answers, a read on an open
  // connection: a cancellation ends the task in each, without counting a failure.
  enum Onde { CONECTANDO, HANDSHAKE, LENDO };
  for (Onde onde : {CONECTANDO, HANDSHAKE, LENDO}) {
    SCOPED_TRACE(onde);
    std::unique_ptr<pares::OuvinteMudo> mudo;
    if (onde != LENDO) mudo = std::make_unique<pares::OuvinteMudo>(onde == CONECTANDO);
    Ligado l(mudo ? mudo->url() : std::string());
    if (onde == LENDO) {
      ASSERT_TRUE(l.conectar(1));
    } else {
      l.deixar_rodar(300ms);
      ASSERT_EQ(l.st->ws_falhas, 0);  // still waiting, not failed
      ASSERT_FALSE(l.st->ws_ok);
    }
    l.tarefa.cancelar();
    ASSERT_TRUE(l.ate([&] { return l.tarefa.terminou(); }));
    EXPECT_TRUE(nucleo::e_cancelamento(l.tarefa.falha()));
    EXPECT_FALSE(l.st->ws_ok);
    EXPECT_EQ(l.st->ws_falhas, 0);
    EXPECT_EQ(l.conta_log("TikFinity indisponível"), 0);
    EXPECT_EQ(l.lm.relogio->pendentes(), 0u);
  }
}

// Nobody listens and nobody was ever up: every attempt is refused at once, the next one comes 5 s
// later, on this computer as on an address that is not (0.0.0.0, refused here at once too), with
// the line at the first failure and at every 60th. The line gives the reason in Portuguese; the library's
// words are in its diary copy.
TEST(TikfinityWs, LinhaDeIndisponivelNaPrimeiraEACadaCincoMinutos) {
  struct Caso {
    std::string host;
    double pausa;
    std::vector<long long> linhas;
    std::string texto;
  };
  const Caso casos[] = {
      {"127.0.0.1", 5.0, {1, 60, 120}, "Tentando de novo a cada 5s..."},
      {"0.0.0.0", 5.0, {1, 60, 120}, "Tentando de novo a cada 5s..."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.host);
    Ligado l("ws://" + c.host + ":" + std::to_string(pares::porta_livre()) + "/");
    std::vector<long long> com_linha;
    for (long long n = 1; n <= c.linhas.back() + 1; ++n) {
      ASSERT_TRUE(l.ate([&] { return l.st->ws_falhas == n && l.lm.relogio->pendentes() > 0; })) << n;
      if (l.conta_log("TikFinity indisponível (") > static_cast<int>(com_linha.size())) com_linha.push_back(n);
      if (n == 1) {
        // not before the pause
        l.lm.relogio->avancar(c.pausa - 0.1);
        l.deixar_rodar(20ms);
        ASSERT_EQ(l.st->ws_falhas, 1);
        l.lm.relogio->avancar(0.1);
      } else {
        l.lm.relogio->avancar(c.pausa);
      }
    }
    EXPECT_EQ(com_linha, c.linhas);
    EXPECT_TRUE(l.tem_log("TikFinity indisponível (a conexão foi recusada). Ele está aberto? Só liga quando você "
                          "entra ao vivo. " + c.texto));
    // The library's own words of the failure reach the diary only.
    EXPECT_FALSE(l.tem_log("Connection refused"));
    EXPECT_EQ(l.conta_diario("LOG|TikFinity indisponível (a conexão foi recusada (Connection refused)). Ele está"),
              static_cast<int>(c.linhas.size()));
    EXPECT_FALSE(l.st->ws_ok);
  }
}

// While the loop runs it marks the address it tries, so the chat's TikFinity reader leaves the
// attempts to it, and tells its failure; an address it cannot read is never marked (the reader
// keeps its own link there); the mark goes with the loop.
TEST(TikfinityWs, MarcaOEnderecoQueTentaParaOLeitorDoChat) {
  struct Caso {
    std::string url;
    bool marcada;
  };
  const int porta = pares::porta_livre();
  const std::string local = "ws://127.0.0.1:" + std::to_string(porta) + "/";
  const Caso casos[] = {{local, true}, {"wss://127.0.0.1:" + std::to_string(porta) + "/", false}};
  auto& quadros = programa::chat_fontes::quadros_tikfinity();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.url);
    {
      Ligado l(c.url);
      ASSERT_TRUE(l.ate([&] { return l.st->ws_falhas == 1; }));
      EXPECT_EQ(quadros.procurada(local), c.marcada);
      if (c.marcada) { EXPECT_EQ(quadros.falha_da_procura(), "a conexão foi recusada"); }
    }
    EXPECT_FALSE(quadros.procurada(local));
  }
}
