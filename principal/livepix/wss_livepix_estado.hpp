// What the opening of the alert channel and its open connection share: Beast's WebSocket over
// Asio's TLS stream. Included only by wss_livepix.cpp (the opening) and wss_livepix_conexao.cpp (the
// open connection); the two are compiled apart, each with only its own Beast operations.
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <variant>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/livepix/wss_livepix.hpp"

namespace principal::livepix {

// A message read, or how the reading ended.
using ItemCanalWss = std::variant<std::string, std::exception_ptr>;

using StreamWss = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

struct EstadoWss {
  boost::asio::ssl::context tls{boost::asio::ssl::context::tls_client};
  std::unique_ptr<StreamWss> ws;
  nucleo::Fila<ItemCanalWss> fila{16};  // the reader waits while the channel is behind
  nucleo::Tarefa leitor;
  bool acabou = false;    // the reader ended
  bool fechando = false;  // fechar() was called
  void fechar_socket() {
    if (!ws) return;
    boost::system::error_code ig;
    boost::beast::get_lowest_layer(*ws).socket().close(ig);
  }
};

// The connection over a channel whose handshakes are done: binary frames out, its reader started.
std::unique_ptr<ConexaoCanal> conexao_wss_aberta(std::shared_ptr<EstadoWss> e);

}  // namespace principal::livepix
