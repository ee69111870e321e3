#include "plataforma/windows/utf16.hpp"

#include "plataforma/comando.hpp"

namespace plataforma::win {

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

std::wstring arquivo_do_modulo(HMODULE modulo) {
  // The longest path Windows has is 32 767 characters.
  for (DWORD tamanho = MAX_PATH + 1; tamanho <= 32768; tamanho *= 2) {
    std::wstring buf(tamanho, L'\0');
    const DWORD n = ::GetModuleFileNameW(modulo, buf.data(), tamanho);
    if (n == 0) return {};
    if (n < tamanho) {
      buf.resize(n);
      return buf;
    }
  }
  return {};
}

std::wstring pasta_do_sistema() {
  const UINT precisa = ::GetSystemDirectoryW(nullptr, 0);  // with the final zero
  if (precisa == 0) return {};
  std::wstring r(precisa, L'\0');
  const UINT n = ::GetSystemDirectoryW(r.data(), precisa);
  if (n == 0 || n >= precisa) return {};
  r.resize(n);
  return r;
}

bool sob_wine() {
  static const bool sim = [] {
    HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
    return nt && ::GetProcAddress(nt, "wine_get_version") != nullptr;
  }();
  return sim;
}

}  // namespace plataforma::win
