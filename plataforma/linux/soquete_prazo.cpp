#include "plataforma/soquete_prazo.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace plataforma {
namespace {

// Waits until the socket is ready for `evento`; false when `prazo` ran out first.
bool esperar(int fd, short evento, double prazo) {
  pollfd p{fd, evento, 0};
  int ms = prazo <= 0 ? 0 : static_cast<int>(prazo * 1000.0 + 0.5);
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

}  // namespace

std::size_t ler_com_prazo(std::intptr_t nativo, char* destino, std::size_t n, double prazo) {
  int fd = static_cast<int>(nativo);
  for (;;) {
    ssize_t r = ::recv(fd, destino, n, MSG_DONTWAIT);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw std::system_error(errno, std::generic_category(), "recv");
    if (!esperar(fd, POLLIN, prazo)) throw PrazoSoquete();
  }
}

void escrever_com_prazo(std::intptr_t nativo, std::string_view dados, double prazo) {
  int fd = static_cast<int>(nativo);
  while (!dados.empty()) {
    ssize_t r = ::send(fd, dados.data(), dados.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r >= 0) {
      dados.remove_prefix(static_cast<std::size_t>(r));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw std::system_error(errno, std::generic_category(), "send");
    if (!esperar(fd, POLLOUT, prazo)) throw PrazoSoquete();
  }
}

void encerrar_envio(std::intptr_t nativo) { ::shutdown(static_cast<int>(nativo), SHUT_WR); }

void interromper_soquete(std::intptr_t nativo) { ::shutdown(static_cast<int>(nativo), SHUT_RDWR); }

}  // namespace plataforma
