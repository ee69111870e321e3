// A host written as an IP address needs no name lookup: Asio's lookup keeps a thread of its own
// for the life of the context that made it, and a local peer (TikFinity, Streamer.bot) is nearly
// always "127.0.0.1". "localhost" is 127.0.0.1 too, never looked up: a hosts file may name ::1
// alone (where the peers do not listen) or another machine, and the local-only rules judge the name.
// Only for files that use Asio's sockets already.
//
//   if (auto ep = plataforma::endereco_numerico(host, "21213")) ...   // else resolve the name
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace plataforma {

// The endpoint of `host` as an address and `porta` as 1 to 65535 in digits; none otherwise.
inline std::optional<boost::asio::ip::tcp::endpoint> endereco_numerico(const std::string& host,
                                                                       std::string_view porta) {
  if (porta.empty() || porta.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char c : porta) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > 65535) return std::nullopt;
  boost::system::error_code ec;
  auto ip = boost::asio::ip::make_address(host, ec);
  if (ec) {
    constexpr std::string_view LOCAL = "localhost";
    if (host.size() != LOCAL.size()) return std::nullopt;
    for (std::size_t i = 0; i < LOCAL.size(); ++i)
      if ((host[i] | 0x20) != LOCAL[i]) return std::nullopt;
    ip = boost::asio::ip::address_v4::loopback();
  }
  return boost::asio::ip::tcp::endpoint(ip, static_cast<unsigned short>(n));
}

}  // namespace plataforma
