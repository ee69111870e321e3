#include "plataforma/rede_local.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plataforma {

std::optional<std::string> endereco_de_saida(const std::string& destino, int porta) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::system_error(errno, std::generic_category(), "socket");
  std::optional<std::string> r;
  sockaddr_in alvo{};
  alvo.sin_family = AF_INET;
  alvo.sin_port = htons(static_cast<std::uint16_t>(porta));
  if (::inet_pton(AF_INET, destino.c_str(), &alvo.sin_addr) == 1 &&
      ::connect(s, reinterpret_cast<const sockaddr*>(&alvo), sizeof alvo) == 0) {
    sockaddr_in local{};
    socklen_t n = sizeof local;
    char texto[INET_ADDRSTRLEN];
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &n) == 0 &&
        ::inet_ntop(AF_INET, &local.sin_addr, texto, sizeof texto))
      r = texto;
  }
  ::close(s);
  return r;
}

std::optional<std::string> endereco_do_nome_do_pc() {
  char nome[256] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0) return std::nullopt;
  addrinfo dica{};
  dica.ai_family = AF_INET;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(nome, nullptr, &dica, &lista) != 0 || !lista) return std::nullopt;
  std::optional<std::string> r;
  char texto[INET_ADDRSTRLEN];
  const auto* a = reinterpret_cast<const sockaddr_in*>(lista->ai_addr);
  if (::inet_ntop(AF_INET, &a->sin_addr, texto, sizeof texto)) r = texto;
  ::freeaddrinfo(lista);
  return r;
}

std::vector<std::string> enderecos_do_nome_do_pc() {
  std::vector<std::string> r;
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

}  // namespace plataforma
