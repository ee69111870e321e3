#include "plataforma/ambiente.hpp"

#include <cstdlib>
#include <cwchar>
#include <map>
#include <string_view>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

// Through the C runtime, so that getenv sees the change as well as the processes started later.
// Windows keeps no variable with an empty value: setting one to "" removes it.
void definir_variavel(const std::string& nome, const std::string& valor) {
  const std::wstring par = win::largo(nome) + L"=" + win::largo(valor);
  ::_wputenv(par.c_str());
}

void remover_variavel(const std::string& nome) {
  const std::wstring par = win::largo(nome) + L"=";
  ::_wputenv(par.c_str());
}

// The block of the wide-character call: "NOME=valor" strings up to an empty one. Names that start
// with "=" are the system's record of each drive's current folder, not variables.
std::map<std::string, std::string> ambiente_do_processo() {
  std::map<std::string, std::string> r;
  wchar_t* bloco = ::GetEnvironmentStringsW();
  if (!bloco) return r;
  for (const wchar_t* p = bloco; *p; p += std::wcslen(p) + 1) {
    const std::wstring_view par(p);
    const auto igual = par.find(L'=', 1);
    if (par.front() == L'=' || igual == std::wstring_view::npos) continue;
    r[win::estreito(par.substr(0, igual))] = win::estreito(par.substr(igual + 1));
  }
  ::FreeEnvironmentStringsW(bloco);
  return r;
}

}  // namespace plataforma
