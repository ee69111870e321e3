#include "plataforma/ambiente.hpp"

#include <cstdlib>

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

}  // namespace plataforma
