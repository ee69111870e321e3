#include "plataforma/processo_atual.hpp"

#include <shellapi.h>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

std::filesystem::path executavel_atual() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::filesystem::current_path() / "Vantiro.exe";
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

long id_do_processo() { return static_cast<long>(::GetCurrentProcessId()); }

std::optional<std::string> primeira_palavra_da_linha_de_comando() {
  int n = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!argv) return std::nullopt;
  std::optional<std::string> r;
  if (n > 0 && argv[0][0]) r = win::estreito(argv[0]);
  ::LocalFree(argv);
  return r;
}

}  // namespace plataforma
