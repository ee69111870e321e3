#include "programa/bedrock/conexao/bedrock_servidor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../apoio_bedrock.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "pares/servidor_http.hpp"

// A namespace of its own: the test batches put several files in one unit.
namespace teste_bedrock_servidor {

using namespace programa::bedrock;
using teste_bedrock::ClienteBruto;
using teste_bedrock::PEDIDO_UPGRADE;
using teste_bedrock::quadro_do_jogo;
using teste_bedrock::ServidorDeTeste;

bool de_127(const std::string& ip) { return ip.rfind("127.", 0) == 0; }

// Waits (in short steps, at most a minute) until the manual clock holds `n` timers: a thread of
// the server has scheduled its deadline.
bool esperar_timers(const nucleo::RelogioManual& r, std::size_t n) {
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (r.pendentes() < n) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return r.pendentes() >= n;
}

TEST(BedrockServidor, UpgradeEPrimeiroQuadroNoMesmoPacote) {
  ServidorDeTeste srv;
  ClienteBruto c(srv.porta());
  const std::string pedido =
      "GET /k3x9 HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Protocol: outro, com.microsoft.minecraft.wsencrypt\r\n\r\n";
  c.enviar(pedido + quadro_do_jogo(TXT, "{\"primeiro\":1}"));
  EXPECT_EQ(c.ler_ate("\r\n\r\n"),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
            "Sec-WebSocket-Protocol: com.microsoft.minecraft.wsencrypt\r\n\r\n");
  auto s = srv.proxima_sessao();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->caminho(), "/k3x9");
  EXPECT_EQ(s->endereco().first, "127.0.0.1");
  EXPECT_GT(s->endereco().second, 0);
  EXPECT_EQ(s->protocolo(), PROTOCOLO_CIFRA);
  EXPECT_EQ(s->cabecalhos().at("upgrade"), "websocket");
  EXPECT_EQ(s->versao_comando(), VERSAO_COMANDO);
  auto ev = s->proximo_evento(60.0);
  ASSERT_TRUE(ev);
  EXPECT_EQ(nucleo::dumps(*ev), "{\"primeiro\": 1}");
}

TEST(BedrockServidor, RecusasECabecasQueNaoTerminam) {
  ServidorDeTeste srv;
  {
    ClienteBruto c(srv.porta());
    c.enviar("GET /k3x9 HTTP/1.1\r\nSec-WebSocket-Key: x\r\n\r\n");
    EXPECT_EQ(c.ler_ate_o_fim(), RESPOSTA_400);
  }
  {
    // A web page's request gets the refusal as well.
    ClienteBruto c(srv.porta());
    c.enviar("GET /k3x9 HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\nOrigin: http://a.b\r\n\r\n");
    EXPECT_EQ(c.ler_ate_o_fim(), RESPOSTA_400);
  }
  {
    // Lines ended by a bare LF never end the head: past the limit the connection goes, silently.
    ClienteBruto c(srv.porta());
    std::string longa = "GET /k3x9 HTTP/1.1\nUpgrade: websocket\n";
    while (longa.size() <= MAX_CABECALHO) longa += "X-Enche: " + std::string(100, 'a') + "\n";
    c.enviar(longa);
    EXPECT_EQ(c.ler_ate_o_fim(), "");
  }
  {
    // A proper head that is too long goes the same way.
    ClienteBruto c(srv.porta());
    std::string longa = "GET /k3x9 HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\n";
    while (longa.size() <= MAX_CABECALHO) longa += "X-Enche: " + std::string(100, 'a') + "\r\n";
    c.enviar(longa + "\r\n");
    EXPECT_EQ(c.ler_ate_o_fim(), "");
  }
  EXPECT_EQ(srv.sessoes_esperando(), 0u);
}

TEST(BedrockServidor, FiltroDeEnderecos) {
  std::vector<std::string> vistos;
  std::mutex m;
  struct Caso {
    Servidor::AceitaIp filtro;
    std::string origem;
    bool entra;
  } casos[] = {
      {{}, "127.0.0.1", true},
      {{}, "127.0.0.2", false},
      {[](const std::string& ip) { return ip == "127.0.0.2"; }, "127.0.0.2", true},
      {[](const std::string&) -> bool { throw std::runtime_error("filtro quebrado"); }, "127.0.0.1", false},
  };
  for (auto& c : casos) {
    ServidorDeTeste srv(c.filtro ? Servidor::AceitaIp([&, f = c.filtro](const std::string& ip) {
      {
        std::lock_guard g(m);
        vistos.push_back(ip);
      }
      return f(ip);
    })
                                 : Servidor::AceitaIp{});
    ClienteBruto cli(srv.porta(), c.origem);
    if (c.entra) {
      EXPECT_NE(cli.upgrade().find(" 101 "), std::string::npos) << c.origem;
      EXPECT_TRUE(srv.proxima_sessao()) << c.origem;
    } else {
      cli.enviar(PEDIDO_UPGRADE);
      EXPECT_EQ(cli.ler_ate_o_fim(), "") << c.origem;
      EXPECT_EQ(srv.sessoes_esperando(), 0u);
    }
  }
  std::lock_guard g(m);
  EXPECT_EQ(vistos, (std::vector<std::string>{"127.0.0.2", "127.0.0.1"}));
}

TEST(BedrockServidor, QuemNaoFalaCaiNoPrazoSemAtrasarOsOutros) {
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  ServidorDeTeste srv;
  ClienteBruto mudo(srv.porta());
  ASSERT_TRUE(esperar_timers(*manual, 1));
  ClienteBruto meio(srv.porta());
  meio.enviar("GET /k3x9 HTTP/1.1\r\nUpgrade: websocket\r\n");  // half a head
  ASSERT_TRUE(esperar_timers(*manual, 2));

  // Another game joins meanwhile.
  ClienteBruto jogo(srv.porta());
  EXPECT_NE(jogo.upgrade().find(" 101 "), std::string::npos);
  ASSERT_TRUE(srv.proxima_sessao());

  manual->avancar(PRAZO_CABECALHO - 0.5);
  EXPECT_FALSE(mudo.fechou(0.2));
  manual->avancar(0.5);
  EXPECT_TRUE(mudo.fechou());
  EXPECT_TRUE(meio.fechou());
}

TEST(BedrockServidor, LimiteDeUpgradesAoMesmoTempo) {
  // The deadlines stand still: only the limits close connections here.
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  ServidorDeTeste srv(de_127);
  std::vector<std::unique_ptr<ClienteBruto>> mudos;
  for (int i = 0; i < MAX_UPGRADES_POR_IP; ++i) mudos.push_back(std::make_unique<ClienteBruto>(srv.porta(), "127.0.2.1"));
  ASSERT_TRUE(esperar_timers(*manual, MAX_UPGRADES_POR_IP));
  // A fifth from the same address takes the oldest one's place: idle sockets never keep a game out.
  ClienteBruto quinto(srv.porta(), "127.0.2.1");
  EXPECT_TRUE(mudos.front()->fechou());
  EXPECT_NE(quinto.upgrade().find(" 101 "), std::string::npos);
  ASSERT_TRUE(srv.proxima_sessao());
  EXPECT_EQ(srv.servidor().cedidas(), 1u);
  EXPECT_EQ(srv.servidor().recusadas(), 0u);
  EXPECT_FALSE(mudos.back()->fechou(0.1));

  // Other addresses fill every place but this PC's; one more from elsewhere is closed at once.
  int em_curso = MAX_UPGRADES_POR_IP - 1;
  for (int i = 0; em_curso < MAX_UPGRADES - VAGAS_DESTE_PC; ++i, ++em_curso)
    mudos.push_back(std::make_unique<ClienteBruto>(srv.porta(), "127.0.3." + std::to_string(1 + i / MAX_UPGRADES_POR_IP)));
  ClienteBruto demais(srv.porta(), "127.0.4.1");
  EXPECT_TRUE(demais.fechou());
  EXPECT_EQ(srv.servidor().recusadas(), 1u);
  // This PC's own game still joins, past four idle sockets of its own.
  std::vector<std::unique_ptr<ClienteBruto>> locais;
  for (int i = 0; i < MAX_UPGRADES_POR_IP; ++i) locais.push_back(std::make_unique<ClienteBruto>(srv.porta(), "127.0.0.1"));
  ClienteBruto jogo(srv.porta(), "127.0.0.1");
  EXPECT_NE(jogo.upgrade().find(" 101 "), std::string::npos);
  ASSERT_TRUE(srv.proxima_sessao());
  EXPECT_TRUE(locais.front()->fechou());
  EXPECT_EQ(srv.servidor().recusadas(), 1u);

  // A finished upgrade frees its place.
  mudos[1]->enviar(PEDIDO_UPGRADE);
  EXPECT_NE(mudos[1]->ler_ate("\r\n\r\n").find(" 101 "), std::string::npos);
  ASSERT_TRUE(srv.proxima_sessao());
  ClienteBruto agora(srv.porta(), "127.0.4.1");
  EXPECT_FALSE(agora.fechou(0.2));
  EXPECT_EQ(srv.servidor().recusadas(), 1u);
}

TEST(BedrockServidor, CallbackQueFalhaDeixaASessaoLendo) {
  ServidorDeTeste srv({}, [](std::shared_ptr<Sessao>) { throw std::runtime_error("quebrou"); });
  ClienteBruto c(srv.porta());
  c.upgrade();
  auto s = srv.proxima_sessao();
  ASSERT_TRUE(s);
  EXPECT_TRUE(srv.esperar_log("erro ao tratar a conexão: runtime_error: quebrou"));
  c.enviar(quadro_do_jogo(TXT, "{\"depois\":true}"));
  EXPECT_TRUE(s->proximo_evento(60.0));
  EXPECT_FALSE(s->fechada());
}

TEST(BedrockServidor, PortaOcupadaEPararDuasVezes) {
  ServidorDeTeste dono;
  {
    Servidor outro(dono.porta(), [](std::shared_ptr<Sessao>) {});
    EXPECT_EQ(outro.porta(), dono.porta());
    EXPECT_THROW(outro.iniciar(), std::system_error);
    outro.parar();
    outro.parar();
    EXPECT_THROW(outro.iniciar(), ErroBedrock);
  }
  {
    Servidor nunca(0, [](std::shared_ptr<Sessao>) {});
    nunca.parar();
  }
  {
    Servidor host_ruim(0, [](std::shared_ptr<Sessao>) {}, {}, "nao-e-endereco");
    EXPECT_THROW(host_ruim.iniciar(), std::system_error);
  }
  // The owner of the port still serves.
  ClienteBruto c(dono.porta());
  EXPECT_NE(c.upgrade().find(" 101 "), std::string::npos);
  EXPECT_TRUE(dono.proxima_sessao());
}

// Whether no listener holds the port any more: a connection there is refused. A bind attempt would
// not tell it, as binding also fails on any socket left on the port.
bool ninguem_ouve(int porta) {
  try {
    ClienteBruto c{porta};
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

TEST(BedrockServidor, PararFechaAPortaEASessaoContinua) {
  std::atomic<int> chamadas{0};
  std::shared_ptr<Sessao> guardada;
  std::mutex m;
  auto ao_conectar = [&](std::shared_ptr<Sessao> s) {
    std::lock_guard g(m);
    guardada = std::move(s);
    ++chamadas;
  };
  // A port below the systems' ranges of automatic ports: once this server lets it go, no other
  // test's server or client is given it, so the probe after stopping sees this server alone.
  auto srv = std::make_unique<Servidor>(pares::porta_livre(), ao_conectar);
  const int porta = srv->iniciar();
  ASSERT_GT(porta, 0);
  EXPECT_EQ(srv->porta(), porta);
  ClienteBruto jogo(porta);
  jogo.upgrade();
  ClienteBruto mudo(porta);
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (chamadas.load() == 0) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(chamadas.load(), 1);
  EXPECT_FALSE(ninguem_ouve(porta));  // the probe sees a listener while there is one

  srv->parar();
  EXPECT_TRUE(mudo.fechou());  // an upgrade under way is dropped
  EXPECT_TRUE(ninguem_ouve(porta));
  srv.reset();

  std::shared_ptr<Sessao> s;
  {
    std::lock_guard g(m);
    s = guardada;
  }
  auto p = s->comando_sem_esperar("say ainda aqui");
  auto q = jogo.ler_quadro();
  auto pedido = nucleo::ler_json(q.dados);
  const std::string rid = pedido["header"]["requestId"];
  jogo.enviar(quadro_do_jogo(TXT, "{\"header\":{\"requestId\":\"" + rid + "\",\"messagePurpose\":\"commandResponse\"},\"body\":{}}"));
  EXPECT_TRUE(p->esperar(60.0));
  s->fechar();
}

}  // namespace teste_bedrock_servidor
