// The lock file opened without sharing and kept open: the other side's open fails while it is held.
#include <windows.h>

#include "plataforma/trava_arquivo.hpp"

namespace plataforma {

TravaArquivo tentar_travar(const std::filesystem::path& arquivo) {
  HANDLE h = ::CreateFileW(arquivo.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return {::GetLastError() == ERROR_SHARING_VIOLATION ? EstadoTrava::ocupada : EstadoTrava::sem_arquivo, nullptr};
  return {EstadoTrava::tomada, std::shared_ptr<void>(h, [](void* p) { ::CloseHandle(static_cast<HANDLE>(p)); })};
}

}  // namespace plataforma
