#include "plataforma/processos.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <string>

namespace plataforma {

void esperar_processo(std::string_view texto, double limite) {
  try {
    long pid = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), pid);
    if (erro != std::errc() || fim != texto.data() + texto.size() || pid <= 0) return;
    auto inicio = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count() < limite) {
      int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
      if (fd < 0) return;
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 500);
      ::close(fd);
      if (r != 0) return;  // ended, or the wait itself failed
    }
  } catch (...) {
  }
}

bool entrada_interativa() {
  if (::isatty(STDIN_FILENO)) return true;
  struct stat st {};
  return ::fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace plataforma

#include <fcntl.h>


namespace plataforma {

void garantir_saidas_padrao() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    int nulo = ::open("/dev/null", O_WRONLY);
    if (nulo < 0) continue;
    if (nulo != fd) {
      ::dup2(nulo, fd);
      ::close(nulo);
    }
  }
}

}  // namespace plataforma
