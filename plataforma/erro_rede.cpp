#include "plataforma/erro_rede.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

namespace plataforma {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;

const char* em_portugues(const boost::system::error_code& ec) {
  if (ec == asio::error::eof || ec == beast::http::error::end_of_stream || ec == ws::error::closed)
    return "a conexão foi fechada";
  if (ec == beast::error::timeout || ec == asio::error::timed_out) return "o tempo acabou";
  if (ec == asio::error::connection_refused) return "a conexão foi recusada";
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
      ec == asio::error::connection_aborted)
    return "a conexão caiu";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) return "não achei o endereço";
  if (ec == asio::error::network_unreachable || ec == asio::error::host_unreachable) return "sem caminho na rede até lá";
  if (ec == asio::error::operation_aborted) return "cancelado";
  if (ec == ws::error::bad_frame_payload || ec == ws::error::bad_close_payload)
    return "o outro lado mandou texto que não é UTF-8";
  if (ec == ws::error::buffer_overflow || ec == ws::error::message_too_big) return "a mensagem passou do limite";
  if (ec.category() == ws::make_error_code(ws::error::bad_opcode).category())
    return "o outro lado não seguiu o protocolo WebSocket";
  if (ec.category() == asio::error::get_ssl_category() || ec == asio::ssl::error::stream_truncated)
    return "a conexão segura (TLS) falhou";
  return "erro de comunicação";
}

}  // namespace

std::string motivo_do_erro_rede(const boost::system::error_code& ec) { return em_portugues(ec); }

std::string texto_do_erro_rede(const boost::system::error_code& ec) {
  return std::string(em_portugues(ec)) + " (" + ec.message() + ")";
}

}  // namespace plataforma
