#include "plataforma/trava_arquivo.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plataforma {

namespace {
// The descriptor itself is the lock: closing it lets go.
struct DescritorTrava {
  explicit DescritorTrava(int f) : fd(f) {}
  DescritorTrava(const DescritorTrava&) = delete;
  DescritorTrava& operator=(const DescritorTrava&) = delete;
  ~DescritorTrava() { ::close(fd); }
  int fd;
};
}  // namespace

TravaArquivo tentar_travar(const std::filesystem::path& arquivo) {
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return {EstadoTrava::ocupada, nullptr};
  }
  return {EstadoTrava::tomada, std::make_shared<DescritorTrava>(fd)};
}

}  // namespace plataforma
