#include "plataforma/windows/utf16.hpp"

#include "plataforma/comando.hpp"

namespace plataforma::win {

std::wstring largo(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring r(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
  return r;
}

std::string estreito(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string r(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), r.data(), n, nullptr,
                        nullptr);
  return r;
}

std::string mensagem_do_erro(DWORD codigo) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      codigo, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) ::LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
    w.pop_back();
  if (w.empty()) return "erro " + std::to_string(codigo) + " do Windows";
  return estreito(w);
}

bool iniciar_winsock() {
  static const bool ok = [] {
    WSADATA d;
    return ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  return ok;
}

std::optional<std::wstring> variavel(const wchar_t* nome) {
  const DWORD n = ::GetEnvironmentVariableW(nome, nullptr, 0);
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring r(n, L'\0');
  const DWORD m = ::GetEnvironmentVariableW(nome, r.data(), n);
  r.resize(m < n ? m : 0);
  return r;
}


std::wstring linha_de_comando(const std::vector<std::string>& args) {
  // The quoting rules live once, where both systems' tests reach them.
  return largo(linha_de_comando_windows(args));
}

bool sob_wine() {
  static const bool sim = [] {
    HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
    return nt && ::GetProcAddress(nt, "wine_get_version") != nullptr;
  }();
  return sim;
}

}  // namespace plataforma::win
