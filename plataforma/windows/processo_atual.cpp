#include "plataforma/processo_atual.hpp"

#include <shellapi.h>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

std::filesystem::path executavel_atual() {
  const std::wstring eu = win::arquivo_do_modulo(nullptr);
  if (eu.empty()) return std::filesystem::current_path() / "Vantiro.exe";
  return eu;
}

long id_do_processo() { return static_cast<long>(::GetCurrentProcessId()); }

void abrir_limite_de_descritores() {}  // sockets and files are handles without a per-process cap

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
