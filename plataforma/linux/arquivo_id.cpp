#include "plataforma/arquivo_id.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace plataforma {

std::uint64_t identidade_arquivo(const std::filesystem::path& arquivo) {
  struct statx st {};
  if (::statx(AT_FDCWD, arquivo.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0)
    throw std::filesystem::filesystem_error("não consegui ver o arquivo", arquivo,
                                            std::error_code(errno, std::generic_category()));
  // A file removed and made again often gets the same inode back at once; its birth time tells
  // the two apart where the file system records one.
  std::uint64_t id = st.stx_ino;
  if (st.stx_mask & STATX_BTIME)
    id ^= (static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1000000007ULL) ^ st.stx_btime.tv_nsec;
  return id ? id : 1;
}

}  // namespace plataforma
