// Edge and Chrome under the 64-bit and 32-bit program folders and the user's local application
// data, in that order, Edge before Chrome in each.
#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "plataforma/navegadores.hpp"

namespace plataforma {

namespace {

std::wstring variavel_win(const wchar_t* nome) {
  wchar_t b[32768];
  const DWORD n = ::GetEnvironmentVariableW(nome, b, static_cast<DWORD>(std::size(b)));
  if (n == 0 || n >= std::size(b)) return std::wstring();
  return std::wstring(b, n);
}

}  // namespace

std::vector<std::string> navegadores_instalados() {
  std::vector<std::string> r;
  for (const wchar_t* var : {L"ProgramFiles", L"ProgramFiles(x86)", L"LocalAppData"}) {
    const std::wstring pasta = variavel_win(var);
    if (pasta.empty()) continue;
    const std::filesystem::path base(pasta);
    for (const std::filesystem::path& p : {base / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe",
                                           base / L"Google" / L"Chrome" / L"Application" / L"chrome.exe"}) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(p, ec)) continue;
      const std::u8string u = p.u8string();
      r.emplace_back(u.begin(), u.end());
    }
  }
  return r;
}

}  // namespace plataforma
