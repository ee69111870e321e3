#include "plataforma/arquivo_privado.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plataforma {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void falhar(const char* o_que, const fs::path& p, int erro) {
  throw fs::filesystem_error(o_que, p, std::error_code(erro, std::generic_category()));
}

}  // namespace

void gravar_arquivo_privado(const fs::path& destino, std::string_view dados) {
  fs::path tmp = destino;
  tmp += ".tmp";
  // A temporary left behind, or a link planted there, goes first: the new one is created where
  // nothing else can share it, and the rename below replaces a link at `destino` itself.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) falhar("não consegui criar o arquivo", tmp, errno);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) falhar("não consegui criar o arquivo", tmp, errno);
  std::size_t feito = 0;
  while (feito < dados.size()) {
    const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      falhar("não consegui gravar o arquivo", tmp, e);
    }
    feito += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    falhar("não consegui gravar o arquivo no disco", tmp, e);
  }
  if (::close(fd) != 0) falhar("não consegui fechar o arquivo", tmp, errno);
  fs::rename(tmp, destino);
}

}  // namespace plataforma
