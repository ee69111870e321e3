#include "plataforma/rede_local.hpp"

// The calls are the same sockets interface on both systems; only the headers, the socket's type
// and its closing differ.
#ifdef _WIN32
#include <ws2tcpip.h>

#include "plataforma/windows/utf16.hpp"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdint>
#include <system_error>

namespace plataforma {
namespace {

#ifdef _WIN32
using SoqueteRede = SOCKET;
using TamanhoEndereco = int;
SoqueteRede datagrama() {
  // These calls may come before any socket of Asio's started Winsock.
  if (!win::iniciar_winsock()) throw std::system_error(WSASYSNOTREADY, std::system_category(), "WSAStartup");
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) throw std::system_error(::WSAGetLastError(), std::system_category(), "socket");
  return s;
}
void fechar_datagrama(SoqueteRede s) { ::closesocket(s); }
#else
using SoqueteRede = int;
using TamanhoEndereco = socklen_t;
SoqueteRede datagrama() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::system_error(errno, std::generic_category(), "socket");
  return s;
}
void fechar_datagrama(SoqueteRede s) { ::close(s); }
#endif

}  // namespace

std::optional<std::string> endereco_de_saida(const std::string& destino, int porta) {
  const SoqueteRede s = datagrama();
  std::optional<std::string> r;
  sockaddr_in alvo{};
  alvo.sin_family = AF_INET;
  alvo.sin_port = htons(static_cast<std::uint16_t>(porta));
  if (::inet_pton(AF_INET, destino.c_str(), &alvo.sin_addr) == 1 &&
      ::connect(s, reinterpret_cast<const sockaddr*>(&alvo), sizeof alvo) == 0) {
    sockaddr_in local{};
    TamanhoEndereco n = sizeof local;
    char texto[INET_ADDRSTRLEN];
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &n) == 0 &&
        ::inet_ntop(AF_INET, &local.sin_addr, texto, sizeof texto))
      r = texto;
  }
  fechar_datagrama(s);
  return r;
}

std::vector<std::string> enderecos_do_nome_do_pc() {
  std::vector<std::string> r;
#ifdef _WIN32
  if (!win::iniciar_winsock()) return r;
#endif
  char nome[256] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0) return r;
  addrinfo dica{};
  dica.ai_family = AF_INET;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(nome, nullptr, &dica, &lista) != 0 || !lista) return r;
  char texto[INET_ADDRSTRLEN];
  for (addrinfo* a = lista; a && r.size() < 64; a = a->ai_next) {
    const auto* s = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (a->ai_family == AF_INET && ::inet_ntop(AF_INET, &s->sin_addr, texto, sizeof texto)) r.push_back(texto);
  }
  ::freeaddrinfo(lista);
  return r;
}

std::optional<std::string> endereco_do_nome_do_pc() {
  std::vector<std::string> todos = enderecos_do_nome_do_pc();
  if (todos.empty()) return std::nullopt;
  return todos.front();
}

}  // namespace plataforma
