#include "apoio/wine.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace apoio {

bool sob_wine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

bool inicio_falhou_de_passagem(unsigned long erro) {
#ifdef _WIN32
  return erro == ERROR_INTERNAL_ERROR && sob_wine();
#else
  static_cast<void>(erro);
  return false;
#endif
}

}  // namespace apoio
