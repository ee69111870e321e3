#include "plataforma/soquete_prazo.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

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

void escrever_com_prazo(std::intptr_t nativo, std::string_view primeiro, std::string_view segundo, double prazo) {
  int fd = static_cast<int>(nativo);
  while (!primeiro.empty()) {
    iovec partes[2] = {{const_cast<char*>(primeiro.data()), primeiro.size()},
                       {const_cast<char*>(segundo.data()), segundo.size()}};
    msghdr m{};
    m.msg_iov = partes;
    m.msg_iovlen = segundo.empty() ? 1 : 2;
    ssize_t r = ::sendmsg(fd, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r >= 0) {
      auto n = static_cast<std::size_t>(r);
      const std::size_t do_primeiro = std::min(n, primeiro.size());
      primeiro.remove_prefix(do_primeiro);
      segundo.remove_prefix(n - do_primeiro);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw std::system_error(errno, std::generic_category(), "sendmsg");
    if (!esperar(fd, POLLOUT, prazo)) throw PrazoSoquete();
  }
  escrever_com_prazo(nativo, segundo, prazo);
}

bool cabe_sem_esperar(std::intptr_t nativo) {
  pollfd p{static_cast<int>(nativo), POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

void encerrar_envio(std::intptr_t nativo) { ::shutdown(static_cast<int>(nativo), SHUT_WR); }

void interromper_soquete(std::intptr_t nativo) { ::shutdown(static_cast<int>(nativo), SHUT_RDWR); }
std::intptr_t aceitar_conexao(std::intptr_t ouvinte, std::string& endereco) {
  sockaddr_storage a{};
  for (;;) {
    socklen_t n = sizeof a;
    int c = ::accept4(static_cast<int>(ouvinte), reinterpret_cast<sockaddr*>(&a), &n, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      throw std::system_error(errno, std::generic_category(), "accept");
    }
    char texto[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, texto, sizeof texto);
    else if (a.ss_family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, texto, sizeof texto);
    endereco = texto;
    return c;
  }
}

void fechar_soquete(std::intptr_t nativo) { ::close(static_cast<int>(nativo)); }

}  // namespace plataforma
