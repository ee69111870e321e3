#include "pares/ouvinte_mudo.hpp"

#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace pares {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct OuvinteMudo::Estado {
  asio::io_context io;
  tcp::acceptor aceitador{io};
  std::vector<std::unique_ptr<tcp::socket>> enchimento;
};

OuvinteMudo::OuvinteMudo(bool encher) : estado_(std::make_unique<Estado>()) {
  tcp::endpoint ponto(asio::ip::make_address("127.0.0.1"), 0);
  auto& a = estado_->aceitador;
  a.open(ponto.protocol());
  a.bind(ponto);
  // Backlog 0: the kernel queues one finished connection and drops the handshakes after it.
  a.listen(encher ? 0 : 16);
  porta_ = a.local_endpoint().port();
  if (!encher) return;
  tcp::endpoint destino(asio::ip::make_address("127.0.0.1"), porta_);
  for (int i = 0; i < 3; ++i) {
    // Started and never waited for (this io_context never runs): the attempt itself takes the
    // place in the queue, or is the one the kernel leaves hanging.
    auto s = std::make_unique<tcp::socket>(estado_->io);
    s->async_connect(destino, [](const boost::system::error_code&) {});
    estado_->enchimento.push_back(std::move(s));
  }
}

OuvinteMudo::~OuvinteMudo() = default;

std::string OuvinteMudo::url() const { return "ws://127.0.0.1:" + std::to_string(porta_) + "/"; }

}  // namespace pares
