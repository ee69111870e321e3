#include "plataforma/instancia_unica.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace plataforma {
namespace {

FalhaSocket falha(int e) { return {e, std::system_category().message(e)}; }

sockaddr_in endereco(unsigned short porta) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(porta);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The socket, or the failure of creating it (treated like a bind failure of another kind).
int novo_socket(std::optional<FalhaSocket>& f) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) f = falha(errno);
  return s;
}

}  // namespace

int erro_endereco_em_uso() { return EADDRINUSE; }

std::optional<FalhaSocket> prender_porta(unsigned short porta) {
  std::optional<FalhaSocket> f;
  int s = novo_socket(f);
  if (s < 0) return f;
  auto a = endereco(porta);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0) {
    f = falha(errno);
    ::close(s);
    return f;
  }
  // Kept open on purpose: the lock lasts until the process ends, crash included.
  return std::nullopt;
}

std::optional<FalhaSocket> sondar_porta(unsigned short porta) {
  std::optional<FalhaSocket> f;
  int s = novo_socket(f);
  if (s < 0) return f;
  auto a = endereco(porta);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) f = falha(errno);
  ::close(s);
  return f;
}

bool trava_por_nome(bool criar, const std::filesystem::path& arquivo) {
  try {
    if (!criar) {
      int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return errno == EACCES;  // held by a copy with other rights
      bool presa = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(fd);  // also drops the shared lock taken just to look
      return presa;
    }
    int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno != EACCES;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      return e != EWOULDBLOCK;
    }
    // Kept open: the lock goes with the process.
    return true;
  } catch (...) {
    return criar;
  }
}

std::filesystem::path arquivo_trava_nome(const std::string& nome) {
  // Only a runtime folder this user can write in: one that is gone, or another account's kept by
  // su or sudo, would leave the lock untaken (or taken for another copy's) and open two copies.
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (rt && *rt == '/' && std::filesystem::is_directory(rt, ec) && ::access(rt, W_OK | X_OK) == 0)
    return std::filesystem::path(rt) / (nome + ".lock");
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / (nome + "-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace plataforma
