// Administrator rights through shell32 and the process token; the relaunch through the shell's
// "runas" verb, which shows the consent prompt.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "plataforma/elevacao.hpp"
#include "plataforma/windows/conversao_pc.hpp"

namespace plataforma {

namespace {

class ElevacaoWin32 final : public Elevacao {
 public:
  bool eh_administrador() override { return ::IsUserAnAdmin() != FALSE; }

  std::optional<int> tipo_de_elevacao() override {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    TOKEN_ELEVATION_TYPE tipo{};
    DWORD tamanho = 0;
    const BOOL ok = ::GetTokenInformation(token, TokenElevationType, &tipo, sizeof tipo, &tamanho);
    ::CloseHandle(token);
    if (!ok) return std::nullopt;
    return static_cast<int>(tipo);
  }

  std::intptr_t abrir_como_administrador(const std::filesystem::path& programa, const std::string& parametros,
                                         const std::filesystem::path& pasta) override {
    const std::wstring arquivo = programa.wstring();
    const std::wstring args = conversao_pc::largo(parametros);
    const std::wstring dir = pasta.wstring();
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    // Returns only once the request is through (the prompt answered), on this thread.
    sei.fMask = SEE_MASK_NOASYNC;
    sei.lpVerb = L"runas";
    sei.lpFile = arquivo.c_str();
    sei.lpParameters = args.c_str();
    sei.lpDirectory = dir.empty() ? nullptr : dir.c_str();
    sei.nShow = SW_SHOWMINNOACTIVE;
    const BOOL ok = ::ShellExecuteExW(&sei);
    const auto resposta = reinterpret_cast<std::intptr_t>(sei.hInstApp);
    // hInstApp holds the old ShellExecute answer: above 32 on success, an SE_ERR_ code otherwise.
    return ok ? std::max<std::intptr_t>(resposta, 33) : std::min<std::intptr_t>(resposta, 32);
  }
};

}  // namespace

Elevacao& elevacao_do_sistema() {
  static ElevacaoWin32 e;
  return e;
}

}  // namespace plataforma
