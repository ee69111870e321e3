// Network failures in the user's words, the library's own after them in parentheses.
#include <gtest/gtest.h>

#include <string>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "plataforma/erro_rede.hpp"

TEST(ErroRede, TextosDaBibliotecaViramPortugues) {
  namespace ws = boost::beast::websocket;
  const struct {
    boost::system::error_code ec;
    const char* portugues;
  } casos[] = {
      {boost::asio::error::eof, "a conexão foi fechada"},
      {boost::beast::error::timeout, "o tempo acabou"},
      {boost::asio::error::connection_refused, "a conexão foi recusada"},
      {boost::asio::error::connection_reset, "a conexão caiu"},
      {ws::error::bad_frame_payload, "o outro lado mandou texto que não é UTF-8"},
      {ws::error::bad_opcode, "o outro lado não seguiu o protocolo WebSocket"},
      {boost::asio::error::no_buffer_space, "erro de comunicação"},
  };
  for (const auto& c : casos) {
    const std::string texto = plataforma::texto_do_erro_rede(c.ec);
    EXPECT_EQ(texto, std::string(c.portugues) + " (" + c.ec.message() + ")");
  }
  EXPECT_EQ(plataforma::texto_do_erro_rede(ws::error::bad_frame_payload),
            "o outro lado mandou texto que não é UTF-8 (The WebSocket frame payload was not valid utf8)");
}
