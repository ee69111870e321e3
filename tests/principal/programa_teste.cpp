// The real binary starts from the build's program folder and answers its command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/processo.hpp"
#include "nucleo/versao.hpp"
#include "pares/servidor_http.hpp"

using namespace std::chrono_literals;

TEST(Programa, PastaDoProgramaTemOQueAcompanhaOExecutavel) {
  std::filesystem::path pasta = VANTIRO_PASTA_PROGRAMA;
  EXPECT_TRUE(std::filesystem::exists(pasta / "painel.html"));
  for (const char* sub : {"web", "overlay", "janelinha", "celular"})
    EXPECT_TRUE(std::filesystem::is_directory(pasta / "modulos" / sub)) << sub;
}

TEST(Programa, ExecutavelRodaComPastaDeDadosPropria) {
  apoio::PastaTemporaria dados;
  apoio::Processo p(apoio::CAMINHO_VANTIRO, apoio::opcoes_vantiro(dados.caminho(), {"--autoteste"}));
  auto status = p.esperar(30s);
  ASSERT_TRUE(status.has_value());
  // Until the self-test is built the road reports its failure line and status 1. The output may
  // still be in the pipe when the exit is seen.
  EXPECT_TRUE(p.esperar_saida("AUTOTESTE-", 5s)) << p.saida();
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
  ASSERT_TRUE(srv.esperar_pedidos(1, 2s));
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
  ASSERT_TRUE(srv.esperar_pedidos(1, 2s));
  EXPECT_EQ(srv.em_andamento(), 1);
  srv.parar();  // must return although the request still waits for its answer
  char buf[16];
  boost::system::error_code ec;
  s.read_some(asio::buffer(buf), ec);
  EXPECT_TRUE(ec);  // closed without an answer
}
