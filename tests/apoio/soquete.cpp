#include "apoio/soquete.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <stdexcept>
#include <chrono>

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

// A new socket bound to `origem` (any address when empty).
Nativo novo_de(const std::string& origem) {
  Nativo n = ::socket(AF_INET, SOCK_STREAM, 0);
  if (!valido(n) || origem.empty()) return n;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (::inet_pton(AF_INET, origem.c_str(), &a.sin_addr) != 1 ||
      ::bind(n, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    fechar_nativo(n);
#ifdef _WIN32
    return INVALID_SOCKET;
#else
    return -1;
#endif
  }
  return n;
}

// Blocking, with the read guard of every test socket.
Soquete pronto(Nativo n) {
#ifdef _WIN32
  u_long nao = 0;
  ::ioctlsocket(n, FIONBIO, &nao);
  DWORD ms = 20000;
  ::setsockopt(n, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
  ::fcntl(n, F_SETFL, ::fcntl(n, F_GETFL) & ~O_NONBLOCK);
  timeval tv{20, 0};
  ::setsockopt(n, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
#endif
  return static_cast<Soquete>(n);
}

Soquete conectar_nativo(Nativo n, int porta) {
  if (!valido(n)) return SEM_SOQUETE;
  sockaddr_in a = local(porta);
  if (::connect(n, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    fechar_nativo(n);
    return SEM_SOQUETE;
  }
  return pronto(n);
}

}  // namespace

Soquete conectar_local(int porta) { return conectar_nativo(::socket(AF_INET, SOCK_STREAM, 0), porta); }

Soquete conectar_local_de(int porta, const std::string& origem) { return conectar_nativo(novo_de(origem), porta); }

std::vector<Soquete> conectar_muitos(int porta, std::size_t n, const std::vector<std::string>& origens, int limite_ms) {
  std::vector<Nativo> abertos(n);
  std::vector<Soquete> r(n, SEM_SOQUETE);
  const sockaddr_in a = local(porta);
  for (std::size_t i = 0; i < n; ++i) {
    Nativo s = novo_de(origens.empty() ? std::string() : origens[i % origens.size()]);
    abertos[i] = s;
    if (!valido(s)) continue;
#ifdef _WIN32
    u_long sim = 1;
    ::ioctlsocket(s, FIONBIO, &sim);
    const bool indo = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ||
                      ::WSAGetLastError() == WSAEWOULDBLOCK;
#else
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    const bool indo = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS;
#endif
    if (!indo) {
      fechar_nativo(s);
      abertos[i] = static_cast<Nativo>(-1);
    }
  }
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limite_ms);
  std::vector<std::size_t> faltam;
  for (std::size_t i = 0; i < n; ++i)
    if (valido(abertos[i])) faltam.push_back(i);
  while (!faltam.empty() && std::chrono::steady_clock::now() < fim) {
#ifdef _WIN32
    std::vector<WSAPOLLFD> p;
    for (std::size_t i : faltam) p.push_back({abertos[i], POLLWRNORM, 0});
    ::WSAPoll(p.data(), static_cast<ULONG>(p.size()), 100);
#else
    std::vector<pollfd> p;
    for (std::size_t i : faltam) p.push_back({abertos[i], POLLOUT, 0});
    ::poll(p.data(), p.size(), 100);
#endif
    std::vector<std::size_t> ainda;
    for (std::size_t k = 0; k < faltam.size(); ++k) {
      const std::size_t i = faltam[k];
      if (p[k].revents == 0) {
        ainda.push_back(i);
        continue;
      }
      int erro = 0;
      socklen_t tam = sizeof erro;
      ::getsockopt(abertos[i], SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&erro), &tam);
      if (erro == 0) {
        r[i] = pronto(abertos[i]);
      } else {
        fechar_nativo(abertos[i]);
      }
    }
    faltam.swap(ainda);
  }
  for (std::size_t i : faltam) fechar_nativo(abertos[i]);
  return r;
}

long abrir_limite_de_arquivos() {
#ifdef _WIN32
  return 16384;  // no such limit: sockets are handles
#else
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return 0;
  if (l.rlim_cur < l.rlim_max) {
    l.rlim_cur = l.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &l);
    ::getrlimit(RLIMIT_NOFILE, &l);
  }
  return static_cast<long>(l.rlim_cur);
#endif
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

bool esperar_espaco(Soquete s) {
#ifdef _WIN32
  WSAPOLLFD p{nativo(s), POLLWRNORM, 0};
  return ::WSAPoll(&p, 1, -1) > 0;
#else
  pollfd p{nativo(s), POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, -1);
  } while (r < 0 && errno == EINTR);
  return r > 0;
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

int porta_fechada() {
  // Bound and never listened on, for the life of the process: no other program can listen there.
  static const int porta = [] {
    Nativo n = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!valido(n)) throw std::runtime_error("não consegui abrir um soquete para a porta fechada");
    sockaddr_in a = local(0);
    if (::bind(n, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("não consegui reservar uma porta fechada");
    socklen_t tam = sizeof a;
    ::getsockname(n, reinterpret_cast<sockaddr*>(&a), &tam);
    nao_herdar(static_cast<Soquete>(n));
    return static_cast<int>(ntohs(a.sin_port));
  }();
  return porta;
}

}  // namespace apoio
