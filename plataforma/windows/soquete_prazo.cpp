#include "plataforma/soquete_prazo.hpp"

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

void encerrar_envio(std::intptr_t nativo) { ::shutdown(static_cast<SOCKET>(nativo), SD_SEND); }

void interromper_soquete(std::intptr_t nativo) {
  ::shutdown(static_cast<SOCKET>(nativo), SD_BOTH);
  ::CancelIoEx(reinterpret_cast<HANDLE>(static_cast<SOCKET>(nativo)), nullptr);
}

}  // namespace plataforma
