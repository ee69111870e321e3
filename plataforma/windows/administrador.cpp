#include "plataforma/administrador.hpp"

#include <shellapi.h>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

bool elevacao_disponivel() { return true; }

bool eh_administrador() {
  // The token's own word on elevation: the limited half of an administrator's account is not
  // elevated, whatever groups it lists (Wine's IsUserAnAdmin counts the group alone).
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  win::Alca t(token);
  TOKEN_ELEVATION e{};
  DWORD n = 0;
  return ::GetTokenInformation(token, TokenElevation, &e, sizeof e, &n) && e.TokenIsElevated != 0;
}

bool pode_virar_admin_sem_senha() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  win::Alca t(token);
  TOKEN_ELEVATION_TYPE tipo{};
  DWORD n = 0;
  if (!::GetTokenInformation(token, TokenElevationType, &tipo, sizeof tipo, &n)) return true;
  return tipo == TokenElevationTypeFull || tipo == TokenElevationTypeLimited;
}

bool reabrir_como_administrador(const std::filesystem::path& exe, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta) {
  try {
    const std::wstring parametros = win::linha_de_comando(argumentos);
    const auto r = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"runas", exe.c_str(), parametros.empty() ? nullptr : parametros.c_str(),
                        pasta.empty() ? nullptr : pasta.c_str(), SW_SHOWMINNOACTIVE));
    return r > 32;
  } catch (...) {
    return false;
  }
}

}  // namespace plataforma
