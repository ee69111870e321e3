#include "plataforma/soquete_prazo.hpp"

#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {
namespace {

// The socket stays non-blocking from the first bounded call on: only these calls use it then.
void sem_bloqueio(SOCKET s) {
  u_long um = 1;
  ::ioctlsocket(s, FIONBIO, &um);
}

// Waits until the socket is ready for `evento`; false when `prazo` ran out first.
bool esperar_soquete(SOCKET s, short evento, double prazo) {
  WSAPOLLFD p{s, evento, 0};
  const int ms = prazo <= 0 ? 0 : static_cast<int>(prazo * 1000.0 + 0.5);
  const int r = ::WSAPoll(&p, 1, ms);
  if (r > 0) return true;
  if (r == 0) return false;
  throw std::system_error(::WSAGetLastError(), std::system_category(), "WSAPoll");
}

}  // namespace

std::size_t ler_com_prazo(std::intptr_t nativo, char* destino, std::size_t n, double prazo) {
  SOCKET s = static_cast<SOCKET>(nativo);
  sem_bloqueio(s);
  const int pedaco = static_cast<int>(n > (1u << 30) ? (1u << 30) : n);
  for (;;) {
    const int r = ::recv(s, destino, pedaco, 0);
    if (r >= 0) return static_cast<std::size_t>(r);
    const int e = ::WSAGetLastError();
    if (e == WSAEINTR) continue;
    if (e != WSAEWOULDBLOCK) throw std::system_error(e, std::system_category(), "recv");
    if (!esperar_soquete(s, POLLRDNORM, prazo)) throw PrazoSoquete();
  }
}

void escrever_com_prazo(std::intptr_t nativo, std::string_view dados, double prazo) {
  SOCKET s = static_cast<SOCKET>(nativo);
  sem_bloqueio(s);
  while (!dados.empty()) {
    const int pedaco = static_cast<int>(dados.size() > (1u << 30) ? (1u << 30) : dados.size());
    const int r = ::send(s, dados.data(), pedaco, 0);
    if (r >= 0) {
      dados.remove_prefix(static_cast<std::size_t>(r));
      continue;
    }
    const int e = ::WSAGetLastError();
    if (e == WSAEINTR) continue;
    if (e != WSAEWOULDBLOCK) throw std::system_error(e, std::system_category(), "send");
    if (!esperar_soquete(s, POLLWRNORM, prazo)) throw PrazoSoquete();
  }
}

void escrever_com_prazo(std::intptr_t nativo, std::string_view primeiro, std::string_view segundo, double prazo) {
  SOCKET s = static_cast<SOCKET>(nativo);
  sem_bloqueio(s);
  constexpr std::size_t MAX = 1u << 30;
  while (!primeiro.empty()) {
    WSABUF partes[2] = {{static_cast<ULONG>(std::min(primeiro.size(), MAX)), const_cast<char*>(primeiro.data())},
                        {static_cast<ULONG>(std::min(segundo.size(), MAX)), const_cast<char*>(segundo.data())}};
    DWORD enviados = 0;
    if (::WSASend(s, partes, segundo.empty() ? 1 : 2, &enviados, 0, nullptr, nullptr) == 0) {
      const std::size_t n = enviados;
      const std::size_t do_primeiro = std::min(n, primeiro.size());
      primeiro.remove_prefix(do_primeiro);
      segundo.remove_prefix(n - do_primeiro);
      continue;
    }
    const int e = ::WSAGetLastError();
    if (e == WSAEINTR) continue;
    if (e != WSAEWOULDBLOCK) throw std::system_error(e, std::system_category(), "WSASend");
    if (!esperar_soquete(s, POLLWRNORM, prazo)) throw PrazoSoquete();
  }
  escrever_com_prazo(nativo, segundo, prazo);
}

bool cabe_sem_esperar(std::intptr_t nativo) {
  WSAPOLLFD p{static_cast<SOCKET>(nativo), POLLWRNORM, 0};
  return ::WSAPoll(&p, 1, 0) > 0 && (p.revents & POLLWRNORM) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

void encerrar_envio(std::intptr_t nativo) { ::shutdown(static_cast<SOCKET>(nativo), SD_SEND); }

void interromper_soquete(std::intptr_t nativo) {
  ::shutdown(static_cast<SOCKET>(nativo), SD_BOTH);
  ::CancelIoEx(reinterpret_cast<HANDLE>(static_cast<SOCKET>(nativo)), nullptr);
}

std::intptr_t aceitar_conexao(std::intptr_t ouvinte, std::string& endereco) {
  const SOCKET l = static_cast<SOCKET>(ouvinte);
  sockaddr_storage a{};
  for (;;) {
    int n = sizeof a;
    const SOCKET c = ::accept(l, reinterpret_cast<sockaddr*>(&a), &n);
    if (c == INVALID_SOCKET) {
      const int e = ::WSAGetLastError();
      if (e == WSAEINTR || e == WSAECONNRESET) continue;
      // A listener left non-blocking by its owner: wait for the next connection instead.
      if (e == WSAEWOULDBLOCK) {
        WSAPOLLFD p{l, POLLRDNORM, 0};
        if (::WSAPoll(&p, 1, -1) >= 0) continue;
        throw std::system_error(::WSAGetLastError(), std::system_category(), "WSAPoll");
      }
      throw std::system_error(e, std::system_category(), "accept");
    }
    // No process we start inherits the connection.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
    char texto[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, texto, sizeof texto);
    else if (a.ss_family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, texto, sizeof texto);
    endereco = texto;
    return static_cast<std::intptr_t>(c);
  }
}

void fechar_soquete(std::intptr_t nativo) { ::closesocket(static_cast<SOCKET>(nativo)); }

void soquete_sem_heranca(std::intptr_t nativo) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(nativo)), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace plataforma
