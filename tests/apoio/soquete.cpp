#include "apoio/soquete.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace apoio {

namespace {

#ifdef _WIN32
using Nativo = SOCKET;
[[maybe_unused]] const bool winsock_pronto = [] {
  WSADATA d;
  return ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
}();
Nativo nativo(Soquete s) { return static_cast<Nativo>(s); }
bool valido(Nativo n) { return n != INVALID_SOCKET; }
void fechar_nativo(Nativo n) { ::closesocket(n); }
#else
using Nativo = int;
Nativo nativo(Soquete s) { return static_cast<Nativo>(s); }
bool valido(Nativo n) { return n >= 0; }
void fechar_nativo(Nativo n) { ::close(n); }
#endif

sockaddr_in local(int porta) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(porta));
  return a;
}

}  // namespace

Soquete conectar_local(int porta) {
  Nativo n = ::socket(AF_INET, SOCK_STREAM, 0);
  if (!valido(n)) return SEM_SOQUETE;
  sockaddr_in a = local(porta);
  if (::connect(n, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    fechar_nativo(n);
    return SEM_SOQUETE;
  }
#ifdef _WIN32
  DWORD ms = 20000;
  ::setsockopt(n, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
  timeval tv{20, 0};
  ::setsockopt(n, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
#endif
  return static_cast<Soquete>(n);
}

Soquete escutar_na_porta(int porta, int fila) {
  Nativo n = ::socket(AF_INET, SOCK_STREAM, 0);
  if (!valido(n)) return SEM_SOQUETE;
  sockaddr_in a = local(porta);
  if (::bind(n, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(n, fila) != 0) {
    fechar_nativo(n);
    return SEM_SOQUETE;
  }
  return static_cast<Soquete>(n);
}

Soquete escutar_local(int& porta, int fila) {
  const Soquete s = escutar_na_porta(0, fila);
  if (s == SEM_SOQUETE) return s;
  sockaddr_in a{};
  socklen_t tam = sizeof a;
  ::getsockname(nativo(s), reinterpret_cast<sockaddr*>(&a), &tam);
  porta = ntohs(a.sin_port);
  return s;
}

Soquete aceitar_conexao(Soquete escuta) {
  Nativo c = ::accept(nativo(escuta), nullptr, nullptr);
  return valido(c) ? static_cast<Soquete>(c) : SEM_SOQUETE;
}

bool esperar_dados(Soquete s, int ms) {
#ifdef _WIN32
  WSAPOLLFD p{nativo(s), POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, ms) > 0;
#else
  pollfd p{nativo(s), POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
#endif
}

long enviar(Soquete s, std::string_view bytes) {
#ifdef _WIN32
  return ::send(nativo(s), bytes.data(), static_cast<int>(bytes.size()), 0);
#else
  return static_cast<long>(::send(nativo(s), bytes.data(), bytes.size(), MSG_NOSIGNAL));
#endif
}

long receber(Soquete s, char* destino, std::size_t n) {
#ifdef _WIN32
  return ::recv(nativo(s), destino, static_cast<int>(n), 0);
#else
  return static_cast<long>(::recv(nativo(s), destino, n, 0));
#endif
}

void sem_atraso(Soquete s) {
  int um = 1;
  ::setsockopt(nativo(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&um), sizeof um);
}

void encerrar_soquete(Soquete s) {
#ifdef _WIN32
  ::shutdown(nativo(s), SD_BOTH);
  // A read blocked in another thread is not woken by the shutdown here: cancelling the socket's
  // I/O ends it.
  ::CancelIoEx(reinterpret_cast<HANDLE>(nativo(s)), nullptr);
#else
  ::shutdown(nativo(s), SHUT_RDWR);
#endif
}

void encerrar_envio(Soquete s) {
#ifdef _WIN32
  ::shutdown(nativo(s), SD_SEND);
#else
  ::shutdown(nativo(s), SHUT_WR);
#endif
}

void fechar_soquete(Soquete s) {
  if (s != SEM_SOQUETE) fechar_nativo(nativo(s));
}

void despertar_escuta(Soquete escuta, int porta) {
#ifdef _WIN32
  // Shutting a listener down does not end a blocked accept on Windows: a connection does.
  (void)escuta;
  fechar_soquete(conectar_local(porta));
#else
  (void)porta;
  ::shutdown(nativo(escuta), SHUT_RDWR);
#endif
}

void nao_herdar(Soquete s) {
#ifdef _WIN32
  ::SetHandleInformation(reinterpret_cast<HANDLE>(nativo(s)), HANDLE_FLAG_INHERIT, 0);
#else
  const int f = ::fcntl(nativo(s), F_GETFD);
  if (f >= 0) ::fcntl(nativo(s), F_SETFD, f | FD_CLOEXEC);
#endif
}

}  // namespace apoio
