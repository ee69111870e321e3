// The fake peers speak their protocols as a real client sees them.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <functional>
#include <optional>
#include <string>

#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tikfinity_falso.hpp"

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {
websocket::stream<asio::ip::tcp::socket> conectar_websocket(asio::io_context& io, unsigned short porta) {
  websocket::stream<asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), porta});
  ws.handshake("127.0.0.1", "/");
  return ws;
}
}  // namespace

TEST(TikFinityFalso, EnviaEventosFechaEDerruba) {
  pares::TikFinityFalso tf;
  asio::io_context io;
  auto ws = conectar_websocket(io, tf.porta());
  ASSERT_TRUE(tf.esperar_conexao(1, 30s));
  ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", "ana"}, {"comment", "pedra"}}));
  ASSERT_TRUE(tf.enviar_binario(std::string("\xff\xfe", 2)));
  beast::flat_buffer buf;
  ws.read(buf);
  EXPECT_TRUE(ws.got_text());
  auto j = nlohmann::json::parse(beast::buffers_to_string(buf.data()));
  EXPECT_EQ(j["event"], "chat");
  EXPECT_EQ(j["data"]["comment"], "pedra");
  buf.consume(buf.size());
  ws.read(buf);
  EXPECT_TRUE(ws.got_binary());
  EXPECT_EQ(beast::buffers_to_string(buf.data()), std::string("\xff\xfe", 2));

  tf.fechar();
  beast::error_code ec;
  ws.read(buf, ec);
  EXPECT_EQ(ec, websocket::error::closed);

  // A second client is the newest connection; dropping it ends its stream without a close frame.
  auto ws2 = conectar_websocket(io, tf.porta());
  ASSERT_TRUE(tf.esperar_conexao(2, 30s));
  tf.derrubar();
  ws2.read(buf, ec);
  EXPECT_TRUE(ec);
  EXPECT_NE(ec, websocket::error::closed);
  EXPECT_FALSE(tf.enviar_texto("{}"));
}

TEST(ServidorDeTeste, RegistraPedidosEResponde) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    r.corpo = p.metodo == "POST" ? "recebido:" + p.corpo : "ok";
    return r;
  });
  EXPECT_GT(srv.porta(), 0);
  // A raw client: the fixture must speak plain HTTP/1.1.
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), srv.porta()});
  std::string pedido =
      "POST /v1/server/exec HTTP/1.1\r\nHost: x\r\nkey: abc\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n\r\ncommand=list";
  asio::write(s, asio::buffer(pedido));
  std::string resposta;
  boost::system::error_code ec;
  char buf[1024];
  while (resposta.find("recebido:command=list") == std::string::npos) {
    auto n = s.read_some(asio::buffer(buf), ec);
    if (ec) break;
    resposta.append(buf, n);
  }
  EXPECT_NE(resposta.find("200 OK"), std::string::npos) << resposta;
  ASSERT_TRUE(srv.esperar_pedidos(1, 30s));
  auto pedidos = srv.pedidos();
  EXPECT_EQ(pedidos[0].alvo, "/v1/server/exec");
  EXPECT_EQ(pedidos[0].cabecalhos.at("key"), "abc");
  EXPECT_EQ(pedidos[0].corpo, "command=list");
}

TEST(ServidorDeTeste, PararLiberaPedidoPendurado) {
  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.pendurar = true;
    return r;
  });
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), srv.porta()});
  asio::write(s, asio::buffer(std::string("GET /v1/server HTTP/1.1\r\nHost: x\r\n\r\n")));
  ASSERT_TRUE(srv.esperar_pedidos(1, 30s));
  EXPECT_EQ(srv.em_andamento(), 1);
  srv.parar();  // must return although the request still waits for its answer
  char buf[16];
  boost::system::error_code ec;
  s.read_some(asio::buffer(buf), ec);
  EXPECT_TRUE(ec);  // closed without an answer
}

// A client that reads nothing of a long answer and stays connected: parar() ends the server's
// wait for room in the connection.
TEST(ServidorDeTeste, PararLiberaRespostaQueOClienteNaoLe) {
  namespace asio = boost::asio;
  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.corpo = std::string(17u << 20, 'x');
    return r;
  });
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), srv.porta()});
  asio::write(s, asio::buffer(std::string("GET /v1/server HTTP/1.1\r\nHost: x\r\n\r\n")));
  // The answer has begun: its first bytes wait in the client's socket.
  char primeiro[15];
  asio::read(s, asio::buffer(primeiro));
  EXPECT_EQ(std::string(primeiro, sizeof primeiro), "HTTP/1.1 200 OK");
  srv.parar();  // must return although the rest of the answer has no room to go
  EXPECT_EQ(srv.em_andamento(), 0);
}

// The fakes go down as a closed program does (their connections dropped, the port refusing) and
// come back on the same port; the soak and the reconnection tests rely on it.
TEST(ParesFalsos, CaemEVoltamNaMesmaPorta) {
  pares::TikFinityFalso tf;
  pares::StreamerbotFalso sb;
  pares::ServidorHttp http([](const pares::Pedido&) { return pares::Resposta{}; });
  struct Par {
    const char* nome;
    unsigned short porta;
    bool websocket;
    std::function<void()> cair, voltar;
  };
  const Par pares_[] = {
      {"tikfinity", tf.porta(), true, [&] { tf.cair(); }, [&] { tf.voltar(); }},
      {"streamerbot", sb.porta(), true, [&] { sb.cair(); }, [&] { sb.voltar(); }},
      {"http", http.porta(), false, [&] { http.cair(); }, [&] { http.voltar(); }},
  };
  for (const Par& p : pares_) {
    SCOPED_TRACE(p.nome);
    asio::io_context io;
    std::optional<websocket::stream<asio::ip::tcp::socket>> ws;
    asio::ip::tcp::socket aberta(io);
    if (p.websocket)
      ws.emplace(conectar_websocket(io, p.porta));
    else
      aberta.connect({asio::ip::make_address("127.0.0.1"), p.porta});
    if (p.websocket && std::string(p.nome) == "tikfinity") { ASSERT_TRUE(tf.esperar_conexao(1, 30s)); }
    if (p.websocket && std::string(p.nome) == "streamerbot") { ASSERT_TRUE(sb.esperar_abertas(1, 30s)); }
    p.cair();
    // The connection that was open ends (a WebSocket after its greeting, when it has one).
    boost::system::error_code ec;
    if (ws) {
      beast::flat_buffer buf;
      for (int i = 0; i < 3 && !ec; ++i) ws->read(buf, ec);
    } else {
      char c;
      aberta.read_some(asio::buffer(&c, 1), ec);
    }
    EXPECT_TRUE(ec) << "the open connection was not dropped";
    // A new one is refused, until the peer is back on the same port.
    asio::ip::tcp::socket nova(io);
    nova.connect({asio::ip::make_address("127.0.0.1"), p.porta}, ec);
    EXPECT_EQ(ec, asio::error::connection_refused) << ec.message();
    p.voltar();
    if (p.websocket) {
      // Back, it takes a WebSocket client again.
      auto de_novo = conectar_websocket(io, p.porta);
      EXPECT_TRUE(de_novo.is_open());
    } else {
      asio::ip::tcp::socket depois(io);
      depois.connect({asio::ip::make_address("127.0.0.1"), p.porta}, ec);
      EXPECT_FALSE(ec) << ec.message();
    }
  }
  // Back, TikFinity serves as before.
  asio::io_context io;
  auto ws = conectar_websocket(io, tf.porta());
  ASSERT_TRUE(tf.esperar_conexao(3, 30s));
  ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", "ana"}}));
  beast::flat_buffer buf;
  ws.read(buf);
  EXPECT_NE(beast::buffers_to_string(buf.data()).find("ana"), std::string::npos);
}
