#include "plataforma/instancia_unica.hpp"

#include <ws2tcpip.h>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {
namespace {

FalhaSocket falha_socket(int e) { return {e, win::mensagem_do_erro(static_cast<DWORD>(e))}; }

sockaddr_in endereco_trava(unsigned short porta) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = ::htons(porta);
  a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  return a;
}

// A socket no process we start can inherit.
SOCKET socket_trava(std::optional<FalhaSocket>& f) {
  if (!win::iniciar_winsock()) {
    f = falha_socket(::WSAGetLastError());
    return INVALID_SOCKET;
  }
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
  if (s == INVALID_SOCKET) {
    f = falha_socket(::WSAGetLastError());
    return s;
  }
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return s;
}

}  // namespace

int erro_endereco_em_uso() { return WSAEADDRINUSE; }

std::optional<FalhaSocket> prender_porta(unsigned short porta) {
  std::optional<FalhaSocket> f;
  SOCKET s = socket_trava(f);
  if (s == INVALID_SOCKET) return f;
  auto a = endereco_trava(porta);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0) {
    f = falha_socket(::WSAGetLastError());
    ::closesocket(s);
    return f;
  }
  // Kept open on purpose: the lock lasts until the process ends, crash included.
  return std::nullopt;
}

std::optional<FalhaSocket> sondar_porta(unsigned short porta) {
  std::optional<FalhaSocket> f;
  SOCKET s = socket_trava(f);
  if (s == INVALID_SOCKET) return f;
  auto a = endereco_trava(porta);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) f = falha_socket(::WSAGetLastError());
  ::closesocket(s);
  return f;
}

// The named mutex. Its handle is never inherited (no security attributes) and, once taken, never
// closed: the system releases it when the process ends.
bool trava_por_nome(bool criar, const std::filesystem::path& arquivo) {
  try {
    const std::wstring nome = arquivo.native();
    if (!criar) {
      HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, nome.c_str());
      const DWORD erro = ::GetLastError();
      if (h) {
        ::CloseHandle(h);
        return true;
      }
      return erro == ERROR_ACCESS_DENIED;  // held by a copy with other rights
    }
    HANDLE h = ::CreateMutexW(nullptr, FALSE, nome.c_str());
    const DWORD erro = ::GetLastError();
    if (!h) return erro != ERROR_ACCESS_DENIED;
    if (erro == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(h);
      return false;
    }
    return true;
  } catch (...) {
    return criar;
  }
}

// In the user's session namespace: copies in other sessions see the port, not the mutex.
std::filesystem::path arquivo_trava_nome(const std::string& nome) {
  return std::filesystem::path(L"Local\\" + win::largo(nome));
}

}  // namespace plataforma
