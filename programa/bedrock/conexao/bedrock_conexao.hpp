// The game's connected socket as the server hands it to a session. Only the few files that use the
// socket include this (it brings Asio in); everyone else sees `Conexao` as a name only.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace programa::bedrock {

// Each connection has an io_context of its own, so a session never depends on the server's: it
// may outlive the server that accepted it.
struct Conexao {
  boost::asio::io_context ioc{1};
  boost::asio::ip::tcp::socket sock{ioc};
};

}  // namespace programa::bedrock
