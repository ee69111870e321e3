// Reading a variable through the wide-character call: the C runtime's getenv gives the ANSI code
// page, which loses a folder such as C:\Users\João.
#include <winsock2.h>
#include <windows.h>

#include <string_view>

#include "plataforma/ambiente.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

std::optional<std::string> ler_variavel(const std::string& nome) {
  const std::wstring n = win::largo(nome);
  std::wstring buf(256, L'\0');
  for (int tentativa = 0; tentativa < 4; ++tentativa) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD r = ::GetEnvironmentVariableW(n.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (r == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (r < buf.size()) return win::estreito(std::wstring_view(buf.data(), r));
    // Too small: r is the size it needs, the final zero included.
    buf.assign(r, L'\0');
  }
  return std::nullopt;
}

}  // namespace plataforma
