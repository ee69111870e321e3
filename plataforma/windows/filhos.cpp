// CreateProcessW with the null device as the three standard handles and nothing else inherited
// (the handle list names only that one), in a process group of its own; the handle answers whether
// it still runs without waiting.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "plataforma/comando.hpp"
#include "plataforma/filhos.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

struct FilhoWin final : Filho {
  HANDLE h = nullptr;
  DWORD id = 0;
  FilhoWin(HANDLE p, DWORD i) : h(p), id(i) {}
  long pid() const override { return static_cast<long>(id); }
  ~FilhoWin() override {
    if (h) ::CloseHandle(h);
  }
  std::optional<int> codigo() const override {
    if (::WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD c = 0;
    if (!::GetExitCodeProcess(h, &c)) return 255;
    return static_cast<int>(c);
  }
  void encerrar() override {
    if (::WaitForSingleObject(h, 0) != WAIT_OBJECT_0) ::TerminateProcess(h, 1);
  }
};

std::string nome_do_erro_win(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return "ERROR_FILE_NOT_FOUND";
    case ERROR_PATH_NOT_FOUND: return "ERROR_PATH_NOT_FOUND";
    case ERROR_ACCESS_DENIED: return "ERROR_ACCESS_DENIED";
    case ERROR_BAD_EXE_FORMAT: return "ERROR_BAD_EXE_FORMAT";
    case ERROR_DIRECTORY: return "ERROR_DIRECTORY";
    default: return "ERRO_" + std::to_string(e);
  }
}

[[noreturn]] void falhar_filho(DWORD e) {
  throw ErroFilho(nome_do_erro_win(e), "o Windows não abriu o programa (" + nome_do_erro_win(e) + ")");
}

}  // namespace

std::shared_ptr<Filho> iniciar_filho(const PedidoFilho& pedido) {
  if (pedido.args.empty() || pedido.args[0].empty()) throw ErroFilho("EINVAL", "nenhum programa para abrir");
  std::wstring linha = win::largo(linha_de_comando_windows(pedido.args));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) falhar_filho(::GetLastError());
  SIZE_T tam = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tam);
  std::vector<unsigned char> memoria(tam);
  auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
  if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tam)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(nul);
    falhar_filho(e);
  }
  HANDLE herdadas[1] = {nul};
  // Without the list every inheritable handle of this process would reach the child: no start then.
  if (!::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdadas, sizeof herdadas, nullptr,
                                   nullptr)) {
    const DWORD e = ::GetLastError();
    ::DeleteProcThreadAttributeList(lista);
    ::CloseHandle(nul);
    falhar_filho(e);
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul;
  si.StartupInfo.hStdOutput = nul;
  si.StartupInfo.hStdError = nul;
  si.lpAttributeList = lista;
  PROCESS_INFORMATION pi{};
  const std::wstring pasta = pedido.pasta.empty() ? std::wstring() : pedido.pasta.wstring();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
  if (pedido.sem_janela) flags |= CREATE_NO_WINDOW;
  const BOOL ok = ::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                   pasta.empty() ? nullptr : pasta.c_str(), &si.StartupInfo, &pi);
  const DWORD e = ok ? 0 : ::GetLastError();
  ::DeleteProcThreadAttributeList(lista);
  ::CloseHandle(nul);
  if (!ok) falhar_filho(e);
  ::CloseHandle(pi.hThread);
  return std::make_shared<FilhoWin>(pi.hProcess, pi.dwProcessId);
}

}  // namespace plataforma
