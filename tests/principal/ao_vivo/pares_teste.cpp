// The fake peers speak their protocols as a real client sees them.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "pares/servidor_http.hpp"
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
