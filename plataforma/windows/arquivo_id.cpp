#include "plataforma/arquivo_id.hpp"

#include <system_error>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

std::uint64_t identidade_arquivo(const std::filesystem::path& arquivo) {
  win::Alca h(::CreateFileW(arquivo.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h || !::GetFileInformationByHandle(h.get(), &info))
    throw std::filesystem::filesystem_error("não consegui ver o arquivo", arquivo,
                                            std::error_code(static_cast<int>(::GetLastError()),
                                                            std::system_category()));
  // The file index holds a reuse count on NTFS; the creation time tells files apart where the
  // index is reused as soon as a file is removed (other file systems, Wine over Linux inodes).
  std::uint64_t id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  const std::uint64_t criado =
      (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
  id ^= criado * 1000000007ULL;
  id ^= static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 17;
  return id ? id : 1;
}

}  // namespace plataforma
