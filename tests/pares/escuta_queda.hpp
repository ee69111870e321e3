// The listening port of a fake peer that can go down as a closed program does (a connection is
// refused) and come back on the same port. The programs the test starts are not handed the
// listening socket: one they held would keep the port listening after the fake closed it. The fake's accept thread and its mutex drive it: the
// members are read and written under that mutex.
#pragma once
#include <condition_variable>
#include <mutex>

#include <boost/asio/ip/tcp.hpp>

#include "apoio/soquete.hpp"
#include "pares/servidor_http.hpp"  // porta_livre

namespace pares {

class EscutaQueCai {
 public:
  EscutaQueCai(boost::asio::ip::tcp::acceptor& aceitador, int fila) : a_(aceitador), fila_(fila) {}

  // Listens on 127.0.0.1 on a free port below the kernel's ephemeral range, the same one at every
  // comeback: while the port is down, one the kernel handed out for port 0 could become the local
  // end of any outgoing connection, and the peer could not come back on it.
  void abrir() {
    using tcp = boost::asio::ip::tcp;
    if (porta_ == 0) porta_ = porta_livre();
    tcp::endpoint ponto(boost::asio::ip::make_address("127.0.0.1"), porta_);
    a_.open(ponto.protocol());
    apoio::nao_herdar(static_cast<apoio::Soquete>(a_.native_handle()));
    a_.set_option(tcp::acceptor::reuse_address(true));
    a_.bind(ponto);
    a_.listen(fila_);
  }
  unsigned short porta() const { return porta_; }
  bool escutando() const { return escutando_; }
  bool caido() const { return caido_; }

  // The accept thread, after each accept, holding the lock: when the port was asked down, closes it
  // and the socket just accepted (`aceito`: a client that came before the drop must see it too),
  // waits for the comeback (or for `parando`) and listens again; true then.
  template <class Parando>
  bool se_caiu(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, boost::asio::ip::tcp::socket& aceito,
               Parando parando) {
    if (!caido_) return false;
    boost::system::error_code ig;
    aceito.close(ig);
    a_.close(ig);
    escutando_ = false;
    cv.notify_all();
    cv.wait(lk, [&] { return parando() || !caido_; });
    if (parando()) return true;
    abrir();
    escutando_ = true;
    cv.notify_all();
    return true;
  }
  // Holding the lock: the port goes down (the caller wakes the accept thread) ...
  void pedir_queda() { caido_ = true; }
  void esperar_fechada(std::unique_lock<std::mutex>& lk, std::condition_variable& cv) {
    cv.wait(lk, [&] { return !escutando_; });
  }
  // ... and comes back; returns once it listens.
  void voltar(std::unique_lock<std::mutex>& lk, std::condition_variable& cv) {
    if (!caido_) return;
    caido_ = false;
    cv.notify_all();
    cv.wait(lk, [&] { return escutando_; });
  }

 private:
  boost::asio::ip::tcp::acceptor& a_;
  int fila_;
  unsigned short porta_ = 0;
  bool caido_ = false;
  bool escutando_ = true;
};

}  // namespace pares
