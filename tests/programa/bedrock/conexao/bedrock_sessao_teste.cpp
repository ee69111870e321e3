#include "programa/bedrock/conexao/bedrock_sessao.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../apoio_bedrock.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "programa/bedrock/conexao/bedrock_cripto.hpp"

// A namespace of its own: the test batches put several files in one unit.
namespace teste_bedrock_sessao {

using namespace programa::bedrock;
using teste_bedrock::ClienteBruto;
using teste_bedrock::QuadroLido;
using teste_bedrock::quadro_do_jogo;
using teste_bedrock::ServidorDeTeste;

// A game on a raw socket with its session: the test writes the game's bytes itself.
struct LigacaoBedrock {
  ServidorDeTeste srv;
  ClienteBruto jogo{srv.porta()};
  std::shared_ptr<Sessao> s;

  LigacaoBedrock() {
    jogo.upgrade();
    s = srv.proxima_sessao();
    if (!s) throw std::runtime_error("nenhuma sessão");
  }

  void mandar(const std::string& texto, int op = TXT) { jogo.enviar(quadro_do_jogo(op, texto)); }
  // The next request the program wrote, as JSON.
  nucleo::json pedido() {
    QuadroLido q = jogo.ler_quadro();
    EXPECT_EQ(q.op, TXT);
    return nucleo::ler_json(q.dados);
  }
  void responder(const std::string& rid, const std::string& proposito = "commandResponse",
                 const std::string& corpo = "{\"statusCode\":0}") {
    mandar("{\"header\":{\"requestId\":\"" + rid + "\",\"messagePurpose\":\"" + proposito + "\"},\"body\":" + corpo + "}");
  }
};

// Waits, in short steps, for a condition another thread makes true; a loaded machine gets up to
// 30 s. `f` is not asked again once it held: a condition that takes something (an event) would
// lose it.
template <class F>
bool aguardar(F f) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < fim) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return f();
}

TEST(BedrockSessao, QuadrosDoJogo) {
  const std::string msg = "{\"a\":1}";
  const std::string grande = "{\"x\":\"" + std::string(MAX_MSG - 8, 'g') + "\"}";
  ASSERT_EQ(grande.size(), MAX_MSG);
  auto com_bits = [](std::string q, unsigned char bits) {
    q[0] = static_cast<char>(static_cast<unsigned char>(q[0]) | bits);
    return q;
  };
  struct Caso {
    std::string nome, bytes, motivo;  // an empty motivo: the session reads one message and stays open
  } casos[] = {
      {"mascarado", quadro_do_jogo(TXT, msg), ""},
      {"binario claro", quadro_do_jogo(BIN, msg), ""},
      {"126 bytes", quadro_do_jogo(TXT, "{\"x\":\"" + std::string(126 - 8, 'y') + "\"}"), ""},
      {"65536 bytes", quadro_do_jogo(TXT, "{\"x\":\"" + std::string(65536 - 8, 'y') + "\"}"), ""},
      {"exatamente o limite", quadro_do_jogo(TXT, grande), ""},
      {"em pedaços com ping no meio",
       quadro_do_jogo(TXT, "{\"a\"", false) + quadro_do_jogo(PING, "") + quadro_do_jogo(CONT, ":", false) +
           quadro_do_jogo(PONG, "x") + quadro_do_jogo(CONT, "1}"),
       ""},
      {"só continuação", quadro_do_jogo(CONT, "{\"a\"", false) + quadro_do_jogo(CONT, ":1}"), ""},
      {"sem máscara", quadro_do_jogo(TXT, msg, true, false), "o jogo mandou um quadro sem máscara"},
      {"bit reservado 1", com_bits(quadro_do_jogo(TXT, msg), 0x40), "o jogo mandou um quadro com bits reservados"},
      {"bit reservado 3 num ping", com_bits(quadro_do_jogo(PING, "x"), 0x10), "o jogo mandou um quadro com bits reservados"},
      {"tipo 3", quadro_do_jogo(3, msg), "o jogo mandou um quadro de tipo desconhecido"},
      {"tipo 11", quadro_do_jogo(11, ""), "o jogo mandou um quadro de tipo desconhecido"},
      {"ping de 126 bytes", quadro_do_jogo(PING, std::string(126, 'p')), "o jogo mandou um quadro de controle inválido"},
      {"ping em pedaços", quadro_do_jogo(PING, "a", false) + quadro_do_jogo(CONT, "b"),
       "o jogo mandou um quadro de controle inválido"},
      {"fechamento em pedaços", quadro_do_jogo(FECHAR, std::string("\x03\xe8", 2), false),
       "o jogo mandou um quadro de controle inválido"},
      {"ping de 125 bytes e a mensagem", quadro_do_jogo(PING, std::string(125, 'p')) + quadro_do_jogo(TXT, msg), ""},
      {"fechamento 1000", quadro_do_jogo(FECHAR, std::string("\x03\xe8", 2)), "o jogo encerrou (código 1000)"},
      {"fechamento vazio", quadro_do_jogo(FECHAR, ""), "o jogo encerrou (código None)"},
      {"fechamento de 1 byte", quadro_do_jogo(FECHAR, "\x03"), "o jogo encerrou (código None)"},
      {"anuncia um byte além", std::string("\x81\xff\x00\x00\x00\x00\x00\x40\x00\x01", 10), "mensagem grande demais"},
      {"pedaços além do limite",
       quadro_do_jogo(TXT, std::string(MAX_MSG / 2, ' '), false) + quadro_do_jogo(CONT, std::string(MAX_MSG / 2, ' '), false) +
           quadro_do_jogo(CONT, "x"),
       "mensagem grande demais"},
  };
  for (const auto& c : casos) {
    LigacaoBedrock l;
    l.jogo.enviar(c.bytes);
    if (c.motivo.empty()) {
      auto ev = l.s->proximo_evento(20.0);
      ASSERT_TRUE(ev) << c.nome;
      EXPECT_TRUE(ev->is_object()) << c.nome;
      EXPECT_EQ(l.s->recebidas(), 1u) << c.nome;
      EXPECT_FALSE(l.s->fechada()) << c.nome;
    } else {
      EXPECT_TRUE(l.s->esperar_fim(20.0)) << c.nome;
      EXPECT_EQ(l.s->motivo_fechou(), c.motivo) << c.nome;
      EXPECT_EQ(l.s->recebidas(), 0u) << c.nome;
    }
  }
}

TEST(BedrockSessao, PingRespondidoEFimDaConexao) {
  LigacaoBedrock l;
  l.jogo.enviar(quadro_do_jogo(PING, "oi!"));
  QuadroLido q = l.jogo.ler_quadro();
  EXPECT_EQ(q.op, PONG);
  EXPECT_TRUE(q.fin);
  EXPECT_EQ(q.dados, "oi!");
  // A masked empty frame still has its key, and the stream stays in step.
  l.jogo.enviar(quadro_do_jogo(PING, "") + quadro_do_jogo(TXT, "{\"b\":2}"));
  EXPECT_EQ(l.jogo.ler_quadro().dados, "");
  EXPECT_TRUE(l.s->proximo_evento(60.0));
  l.jogo.encerrar_envio();
  EXPECT_TRUE(l.s->esperar_fim(60.0));
  EXPECT_EQ(l.s->motivo_fechou(), "o jogo fechou a conexão");
}

TEST(BedrockSessao, EnvelopeDosPedidos) {
  LigacaoBedrock l;
  l.s->comando_sem_esperar("say ação \"aspas\"");
  auto p = l.pedido();
  const std::string rid = p["header"]["requestId"];
  EXPECT_TRUE(std::regex_match(rid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << rid;
  EXPECT_EQ(nucleo::dumps(p, {-1, ",", ":", false}),
            "{\"header\":{\"version\":1,\"requestId\":\"" + rid +
                "\",\"messagePurpose\":\"commandRequest\",\"messageType\":\"commandRequest\"},"
                "\"body\":{\"version\":42,\"commandLine\":\"say ação \\\"aspas\\\"\",\"origin\":{\"type\":\"player\"}}}");

  l.s->comando_sem_esperar("time set day", 1);
  auto p2 = l.pedido();
  EXPECT_EQ(p2["body"]["version"], 1);
  EXPECT_NE(p2["header"]["requestId"], rid);
  // Every id of the run its own, in the same form.
  std::set<std::string> ids{rid, p2["header"]["requestId"].get<std::string>()};
  for (int i = 0; i < 40; ++i) {
    l.s->comando_sem_esperar("c");
    const std::string id = l.pedido()["header"]["requestId"];
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 42u);

  l.s->assinar("PlayerMessage");
  auto a = l.pedido();
  EXPECT_EQ(a["header"]["messagePurpose"], "subscribe");
  EXPECT_EQ(nucleo::dumps(a["body"]), "{\"eventName\": \"PlayerMessage\"}");
}

TEST(BedrockSessao, RespostasCasadasPeloId) {
  LigacaoBedrock l;
  auto p1 = l.s->comando_sem_esperar("a");
  auto p2 = l.s->comando_sem_esperar("b");
  auto p3 = l.s->comando_sem_esperar("c");
  const std::string r1 = l.pedido()["header"]["requestId"];
  const std::string r2 = l.pedido()["header"]["requestId"];
  const std::string r3 = l.pedido()["header"]["requestId"];

  // Messages that complete no request become events.
  l.responder(r2, "event");
  l.mandar("{\"header\":{\"requestId\":\"\",\"messagePurpose\":\"commandResponse\"}}");
  l.mandar("{\"body\":{\"sem\":\"cabeçalho\"}}");
  l.responder("00000000-0000-4000-8000-000000000000");
  // Replies in the reverse order, each to its own request.
  l.responder(r3, "commandResponse", "{\"qual\":3}");
  l.responder(r2, "error", "{\"qual\":2,\"_proposito\":\"do corpo\"}");
  l.responder(r1, "ws:encrypt", "{\"qual\":1}");
  for (const auto& p : {p1, p2, p3}) ASSERT_TRUE(p->esperar(60.0));
  EXPECT_EQ((*p1->resposta())["body"]["qual"], 1);
  EXPECT_EQ((*p2->resposta())["body"]["qual"], 2);
  EXPECT_EQ((*p3->resposta())["body"]["qual"], 3);
  EXPECT_TRUE(p1->recebido_em());
  EXPECT_GE(*p1->recebido_em(), p1->enviado_em());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(l.s->proximo_evento(60.0)) << i;
  EXPECT_FALSE(l.s->proximo_evento(0));
  EXPECT_EQ(l.s->recebidas(), 7u);

  // comando gives the body with the purpose, an error reply included.
  auto f = std::async(std::launch::async, [&] { return l.s->comando("d", 10.0); });
  const std::string r4 = l.pedido()["header"]["requestId"];
  l.responder(r4, "error", "{\"statusCode\":-2147483648,\"_proposito\":\"do corpo\",\"statusMessage\":\"não\"}");
  EXPECT_EQ(nucleo::dumps(f.get()), "{\"statusCode\": -2147483648, \"_proposito\": \"error\", \"statusMessage\": \"n\\u00e3o\"}");
}

TEST(BedrockSessao, TempoEsgotadoNoRelogioDoPrograma) {
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  LigacaoBedrock l;
  const std::string linha(100, 'L');
  auto f = std::async(std::launch::async, [&] { return l.s->comando(linha, 2.5); });
  const std::string rid = l.pedido()["header"]["requestId"];
  ASSERT_TRUE(aguardar([&] { return manual->pendentes() == 1; }));
  manual->avancar(2.4);
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  manual->avancar(0.1);
  try {
    f.get();
    ADD_FAILURE();
  } catch (const TempoEsgotado& e) {
    EXPECT_EQ(std::string(e.what()), "sem resposta em 2 s: " + std::string(60, 'L'));
  }
  // A reply after the time-out is an event.
  l.responder(rid);
  // The reader counts a message before it queues it: wait for the event itself.
  std::optional<nucleo::json> ev;
  ASSERT_TRUE(aguardar([&] { return (ev = l.s->proximo_evento(0)).has_value(); }));
  EXPECT_EQ((*ev)["header"]["requestId"], rid);
  EXPECT_EQ(l.s->recebidas(), 1u);
}

TEST(BedrockSessao, CinquentaEmVooEDepoisFilaCheia) {
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  LigacaoBedrock l;
  std::vector<std::shared_ptr<Pendente>> em_voo;
  std::vector<std::string> ids;
  for (int i = 0; i < LIMITE_EM_VOO; ++i) {
    em_voo.push_back(l.s->comando_sem_esperar("c" + std::to_string(i)));
    ids.push_back(l.pedido()["header"]["requestId"]);
  }
  auto f51 = std::async(std::launch::async, [&] { return l.s->comando_sem_esperar("c50"); });
  ASSERT_TRUE(aguardar([&] { return manual->pendentes() == 1; }));
  EXPECT_EQ(f51.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  l.responder(ids[7]);  // one reply frees one slot
  EXPECT_TRUE(f51.get());
  EXPECT_EQ(l.pedido()["body"]["commandLine"], "c50");

  auto f52 = std::async(std::launch::async, [&] { return l.s->comando_sem_esperar("c51"); });
  ASSERT_TRUE(aguardar([&] { return manual->pendentes() == 1; }));
  manual->avancar(10.0);
  try {
    f52.get();
    ADD_FAILURE();
  } catch (const TempoEsgotado& e) {
    EXPECT_STREQ(e.what(), "fila do jogo cheia");
  }
}

TEST(BedrockSessao, FimAcordaQuemEspera) {
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  LigacaoBedrock l;
  auto f = std::async(std::launch::async, [&] { return l.s->comando("say longe", 10.0); });
  l.pedido();
  auto ev = std::async(std::launch::async, [&] { return l.s->proximo_evento(1.0); });
  ASSERT_TRUE(aguardar([&] { return manual->pendentes() == 2; }));
  l.jogo.encerrar_envio();
  // The line went out before the end: no time-out, the game may have run it.
  try {
    f.get();  // at once, the clock never moved
    ADD_FAILURE();
  } catch (const TempoEsgotado& e) {
    ADD_FAILURE() << e.what();
  } catch (const CaiuAposEnvio& e) {
    EXPECT_STREQ(e.what(), "a conexão caiu antes da resposta: say longe");
  }
  // The end does not cut the wait for events short; the clock does.
  EXPECT_EQ(ev.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  manual->avancar(1.0);
  EXPECT_FALSE(ev.get());
  try {
    l.s->comando("outro");
    ADD_FAILURE();
  } catch (const TempoEsgotado&) {
    ADD_FAILURE();
  } catch (const ErroBedrock& e) {
    EXPECT_STREQ(e.what(), "conexão fechada");
  }
  EXPECT_THROW(l.s->assinar("PlayerMessage"), std::system_error);
}

TEST(BedrockSessao, FecharEscreveOCodigo1000UmaVez) {
  LigacaoBedrock l;
  l.s->fechar();
  EXPECT_TRUE(l.s->fechada());
  EXPECT_EQ(l.jogo.ler_ate_o_fim(), std::string("\x88\x02\x03\xe8", 4));
  l.s->fechar();
  EXPECT_THROW(l.s->comando_sem_esperar("x"), ErroBedrock);
  EXPECT_THROW(l.s->enviar_json(nucleo::json::object()), std::system_error);
}

TEST(BedrockSessao, MensagensIlegiveisNaoFecham) {
  LigacaoBedrock l;
  struct Caso {
    std::string dados, linha;
  } casos[] = {
      {"\xff\xfe{", "mensagem ilegível do jogo (UTF-8 inválido); 3 bytes"},
      {"{\"a\":", "mensagem ilegível do jogo (JSON inválido); 5 bytes"},
      {"[1,2]", "mensagem ilegível do jogo (não é um objeto JSON); 5 bytes"},
      {"{\"header\":[]}", "mensagem ilegível do jogo (cabeçalho não é um objeto); 13 bytes"},
      {std::string(70, '[') + std::string(70, ']'), "mensagem ilegível do jogo (JSON inválido); 140 bytes"},
  };
  for (const auto& c : casos) {
    l.mandar(c.dados);
    EXPECT_TRUE(l.srv.esperar_log(c.linha)) << c.linha;
  }
  l.mandar("{\"ok\":true}");
  EXPECT_TRUE(l.s->proximo_evento(60.0));
  EXPECT_EQ(l.s->erros_leitura(), std::size(casos));
  EXPECT_EQ(l.s->recebidas(), 1u);
  EXPECT_FALSE(l.s->fechada());
}

TEST(BedrockSessao, FicamOsMilEventosMaisNovos) {
  LigacaoBedrock l;
  // The batch ends with the reply to a request: once that reply is handed over, the one reader
  // has queued every event before it.
  auto p = l.s->comando_sem_esperar("fim");
  const std::string rid = l.pedido()["header"]["requestId"];
  std::string lote;
  for (std::size_t i = 0; i < MAX_EVENTOS + 5; ++i) lote += quadro_do_jogo(TXT, "{\"i\":" + std::to_string(i) + "}");
  lote += quadro_do_jogo(TXT, "{\"header\":{\"requestId\":\"" + rid + "\",\"messagePurpose\":\"commandResponse\"}}");
  l.jogo.enviar(lote);
  ASSERT_TRUE(p->esperar(60.0));
  EXPECT_EQ(l.s->recebidas(), MAX_EVENTOS + 6);
  auto primeiro = l.s->proximo_evento(0);
  ASSERT_TRUE(primeiro);
  EXPECT_EQ((*primeiro)["i"], 5);
}

TEST(BedrockSessao, JogoQueNaoLeEncerraNoPrazoDeEnvio) {
  LigacaoBedrock l;
  l.s->definir_prazo_envio(0.2);
  const nucleo::json grande = {{"x", std::string(1 << 20, 'p')}};
  bool falhou = false;
  for (int i = 0; i < 200 && !falhou; ++i) {
    try {
      l.s->enviar_json(grande);
    } catch (const plataforma::PrazoSoquete&) {
      falhou = true;
    }
  }
  EXPECT_TRUE(falhou);
  EXPECT_TRUE(l.s->esperar_fim(60.0));
  EXPECT_THROW(l.s->comando_sem_esperar("x"), ErroBedrock);
}

// A command sent at once, without a wait, only when nothing has to be waited for; when it is not
// sent nothing of it reaches the stream, enciphered or not, and the next frames read whole.
TEST(BedrockSessao, ComandoJaSemEsperaENadaNoFluxoQuandoNaoSai) {
  LigacaoBedrock l;
  const std::string chave(32, 'k'), iv(16, 'v');
  l.s->instalar_cifra(std::make_unique<Cifra>(chave, iv));
  Cifra do_jogo(chave, iv);
  auto ler = [&] {
    QuadroLido q = l.jogo.ler_quadro();
    EXPECT_EQ(q.op, BIN);
    return nucleo::ler_json(do_jogo.decifrar(q.dados));
  };

  auto p = l.s->comando_se_couber("say oi");
  ASSERT_TRUE(p);
  nucleo::json pedido = ler();
  EXPECT_EQ(pedido["body"]["commandLine"], "say oi");
  EXPECT_EQ(pedido["header"]["messagePurpose"], "commandRequest");
  l.responder(pedido["header"]["requestId"], "commandResponse", "{\"statusCode\":0,\"x\":1}");
  const nucleo::json r = l.s->esperar_comando(p, "say oi", 30.0);
  EXPECT_EQ(r["x"], 1);
  EXPECT_EQ(r["_proposito"], "commandResponse");

  // Too long a line for a write that must not wait.
  EXPECT_FALSE(l.s->comando_se_couber(std::string(MAX_SEM_ESPERAR, 'x')));

  // Every slot taken: nothing sent until a reply frees one.
  std::vector<std::string> ids;
  for (int i = 0; i < LIMITE_EM_VOO; ++i) {
    l.s->comando_sem_esperar("c" + std::to_string(i));
    ids.push_back(ler()["header"]["requestId"]);
  }
  EXPECT_FALSE(l.s->comando_se_couber("sem vaga"));
  for (const std::string& id : ids) l.responder(id);
  // The reader gives the slots back as the replies come.
  std::shared_ptr<Pendente> livre;
  ASSERT_TRUE(aguardar([&] { return (livre = l.s->comando_se_couber("livre")) != nullptr; }));
  EXPECT_EQ(ler()["body"]["commandLine"], "livre");

  // A game that stops reading while a large frame goes out: the writer holds the stream, then the
  // socket is full; the commands that could not go out leave nothing behind.
  l.s->definir_prazo_envio(120.0);
  const nucleo::json grande = {{"x", std::string(24 << 20, 'g')}};
  auto escritor = std::async(std::launch::async, [&] { l.s->enviar_json(grande); });
  std::vector<std::string> antes;
  bool recusou = false;
  for (int i = 0; i < 1000000 && !recusou; ++i) {
    auto ja = l.s->comando_se_couber("antes " + std::to_string(i));
    if (!ja) {
      recusou = true;
      break;
    }
    antes.push_back("antes " + std::to_string(i));
    // Its slot back at once: the answer is not what this part looks at.
    EXPECT_THROW(l.s->esperar_comando(ja, "antes", 0.0), TempoEsgotado);
  }
  ASSERT_TRUE(recusou);
  // The game reads again: the frames sent, the large one, and nothing else.
  std::size_t vistos = 0;
  for (;;) {
    const nucleo::json q = ler();
    if (q.contains("x")) {
      EXPECT_EQ(q["x"].get_ref<const std::string&>().size(), std::size_t{24} << 20);
      break;
    }
    if (q["body"]["commandLine"].get<std::string>().rfind("antes ", 0) == 0) {
      ASSERT_LT(vistos, antes.size());
      EXPECT_EQ(q["body"]["commandLine"], antes[vistos]);
      ++vistos;
    }
  }
  EXPECT_EQ(vistos, antes.size());
  escritor.get();
  std::shared_ptr<Pendente> depois;
  for (int i = 0; i < 100000 && !depois; ++i) depois = l.s->comando_se_couber("depois");
  ASSERT_TRUE(depois);
  EXPECT_EQ(ler()["body"]["commandLine"], "depois");
  EXPECT_FALSE(l.s->fechada());
}

TEST(BedrockSessao, CaminhoDaLinhaDoPedido) {
  struct Caso {
    std::string linha, caminho;
  } casos[] = {{"GET /k3x9 HTTP/1.1", "/k3x9"}, {"GET", ""}, {"GET  /k3x9 HTTP/1.1", ""}, {"GET /", "/"}, {"", ""}};
  for (const auto& c : casos) EXPECT_EQ(caminho_de(c.linha), c.caminho) << c.linha;
}

}  // namespace teste_bedrock_sessao
