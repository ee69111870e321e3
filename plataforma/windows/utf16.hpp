// What the Windows back end shares: the program's UTF-8 texts meet the system's UTF-16 here, and
// the system's error numbers become texts.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/windows/texto_largo.hpp"

namespace plataforma::win {

// The system's text for an error number (GetLastError, WSAGetLastError), without the line break
// it ends with.
std::string mensagem_do_erro(DWORD codigo);

// An environment variable as the system holds it; nothing when unset.
std::optional<std::wstring> variavel(const wchar_t* nome);

// Winsock started once for the whole program (Asio starts it only for its own sockets); false
// when the system refused it.
bool iniciar_winsock();

// A handle closed when it goes (INVALID_HANDLE_VALUE and null are both "none").
class Alca {
 public:
  Alca() = default;
  explicit Alca(HANDLE h) : h_(h) {}
  ~Alca() { fechar(); }
  Alca(Alca&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Alca& operator=(Alca&& o) noexcept {
    if (this != &o) {
      fechar();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Alca(const Alca&) = delete;
  Alca& operator=(const Alca&) = delete;
  HANDLE get() const { return h_; }
  bool valida() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valida(); }
  void fechar() {
    if (valida()) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The command line that gives a program exactly these arguments, by the rules the C runtime and
// CommandLineToArgvW read it with.
std::wstring linha_de_comando(const std::vector<std::string>& args);

// The file a loaded module came from (nullptr: this program), however long its path; empty when
// the system does not say.
std::wstring arquivo_do_modulo(HMODULE modulo);

// The system folder (C:\Windows\System32); empty when the system does not say.
std::wstring pasta_do_sistema();

// A WM_CLOSE reached one of the program's hidden windows: the end is asked for as by the console's
// events (ao_evento_de_console), and the window stays; false when nothing listens for the end, and
// the window then closes as any other.
bool pedir_fim_pela_janela();

// Running under Wine (ntdll exports wine_get_version).
bool sob_wine();

}  // namespace plataforma::win
