// Windows: the process list of Toolhelp, each Java process's command line asked of the system, a
// close request posted to its main window, CreateProcessW for the detached start.
#include "plataforma/processos_java.hpp"

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <system_error>

#include "plataforma/processos_em_pasta.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

bool nome_de_java(std::wstring nome) {
  for (auto& c : nome) c = static_cast<wchar_t>(std::towlower(c));
  return nome == L"java.exe" || nome == L"javaw.exe" || nome == L"java" || nome == L"javaw";
}

// The command line another process was started with (Windows 8.1 and later); nothing when it
// cannot be read (gone, or not ours to read).
std::optional<std::wstring> linha_do_processo(DWORD pid) {
  using Fn = NTSTATUS(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
  static const Fn consultar = [] {
    HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
    return nt ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(nt, "NtQueryInformationProcess")))
              : nullptr;
  }();
  if (!consultar) return std::nullopt;
  win::Alca h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h) return std::nullopt;
  std::vector<std::uint64_t> buf(512);
  for (int tentativa = 0; tentativa < 4; ++tentativa) {
    ULONG precisa = 0;
    const ULONG tam = static_cast<ULONG>(buf.size() * sizeof(std::uint64_t));
    const NTSTATUS st = consultar(h.get(), 60 /* ProcessCommandLineInformation */, buf.data(), tam, &precisa);
    if (st >= 0) {
      const auto* u = reinterpret_cast<const UNICODE_STRING*>(buf.data());
      if (!u->Buffer) return std::wstring();
      return std::wstring(u->Buffer, u->Length / sizeof(wchar_t));
    }
    if (precisa <= tam) return std::nullopt;
    buf.resize(precisa / sizeof(std::uint64_t) + 8);
  }
  return std::nullopt;
}

std::vector<std::string> dividir_linha(const std::wstring& linha) {
  std::vector<std::string> r;
  if (linha.empty()) return r;
  int n = 0;
  LPWSTR* v = ::CommandLineToArgvW(linha.c_str(), &n);
  if (!v) return r;
  for (int i = 0; i < n; ++i) r.push_back(win::estreito(v[i]));
  ::LocalFree(v);
  return r;
}

struct BuscaJanela {
  DWORD pid;
  bool pedido = false;
};

BOOL CALLBACK olhar_janela(HWND h, LPARAM l) {
  auto* b = reinterpret_cast<BuscaJanela*>(l);
  DWORD dono = 0;
  ::GetWindowThreadProcessId(h, &dono);
  if (dono != b->pid || !::IsWindowVisible(h) || ::GetWindow(h, GW_OWNER)) return TRUE;
  if (::PostMessageW(h, WM_CLOSE, 0, 0)) b->pedido = true;
  return FALSE;
}

class ProcessoWindows final : public ProcessoLancado {
 public:
  ProcessoWindows(HANDLE h, DWORD pid) : h_(h), pid_(pid) {}
  long pid() const override { return static_cast<long>(pid_); }
  std::optional<int> codigo() override {
    std::lock_guard lk(m_);
    if (codigo_) return codigo_;
    if (::WaitForSingleObject(h_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD c = 0;
    codigo_ = ::GetExitCodeProcess(h_.get(), &c) ? static_cast<int>(c) : -1;
    return codigo_;
  }

 private:
  std::mutex m_;
  win::Alca h_;
  DWORD pid_;
  std::optional<int> codigo_;
};

[[noreturn]] void falhar_inicio(DWORD erro) {
  throw std::system_error(static_cast<int>(erro), std::system_category(), "não consegui iniciar o programa");
}

// The program to start: args[0] as given when it names a folder, else looked up like the shell
// does (the program's folder, the current one, the system's, then PATH).
std::wstring programa_a_iniciar(const std::string& nome) {
  std::wstring w = win::largo(nome);
  if (w.find_first_of(L"\\/:") != std::wstring::npos) return w;
  std::wstring achado(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::SearchPathW(nullptr, w.c_str(), L".exe", static_cast<DWORD>(achado.size()), achado.data(), nullptr);
    if (n == 0) falhar_inicio(::GetLastError());
    if (n < achado.size()) {
      achado.resize(n);
      return achado;
    }
    achado.resize(n + 1);
  }
}

}  // namespace

std::optional<std::vector<ProcessoJava>> processos_java() {
  // A test's machine stands in for the system's list.
  if (processos_de_teste()) return processos_java_da_pasta(pasta_dos_processos());
  win::Alca foto(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!foto) return std::nullopt;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  std::vector<ProcessoJava> out;
  for (BOOL ok = ::Process32FirstW(foto.get(), &e); ok; ok = ::Process32NextW(foto.get(), &e)) {
    if (!nome_de_java(e.szExeFile)) continue;
    auto linha = linha_do_processo(e.th32ProcessID);
    if (!linha) continue;
    ProcessoJava p;
    p.pid = static_cast<long>(e.th32ProcessID);
    p.args = dividir_linha(*linha);
    if (p.args.empty()) continue;
    out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return out;
}

bool pedir_fechar_janela(long pid) {
  if (pid <= 0) return false;
  BuscaJanela b{static_cast<DWORD>(pid)};
  ::EnumWindows(olhar_janela, reinterpret_cast<LPARAM>(&b));
  return b.pedido;
}

// An environment block as CreateProcessW takes it: "NOME=valor" strings, each ended by a null and
// the block by another, sorted by name without regard to case.
static std::wstring bloco_de_ambiente(const std::map<std::string, std::string>& ambiente) {
  std::vector<std::pair<std::wstring, std::wstring>> vars;
  for (const auto& [k, v] : ambiente) vars.emplace_back(win::largo(k), win::largo(v));
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) {
    return ::CompareStringOrdinal(a.first.c_str(), -1, b.first.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring bloco;
  for (const auto& [k, v] : vars) {
    bloco += k;
    bloco += L'=';
    bloco += v;
    bloco += L'\0';
  }
  if (bloco.empty()) bloco += L'\0';
  bloco += L'\0';
  return bloco;
}

std::shared_ptr<ProcessoLancado> lancar_destacado(const std::vector<std::string>& args,
                                                  const std::filesystem::path& pasta,
                                                  const std::map<std::string, std::string>* ambiente) {
  if (args.empty()) throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(), "nada para iniciar");
  const std::wstring programa = programa_a_iniciar(args[0]);
  std::wstring linha = win::linha_de_comando(args);
  std::error_code ec;
  const bool na_pasta = !pasta.empty() && std::filesystem::is_directory(pasta, ec);

  // The null device as standard input, output and error, and no other handle of ours: only it
  // is on the list of what the new process inherits.
  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  win::Alca nulo(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel,
                               OPEN_EXISTING, 0, nullptr));
  if (!nulo) falhar_inicio(::GetLastError());
  SIZE_T tam = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tam);
  std::vector<unsigned char> lista_buf(tam);
  auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lista_buf.data());
  if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tam)) falhar_inicio(::GetLastError());
  HANDLE herdar[] = {nulo.get()};
  struct Fim {
    LPPROC_THREAD_ATTRIBUTE_LIST l;
    ~Fim() { ::DeleteProcThreadAttributeList(l); }
  } fim{lista};
  if (!::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdar, sizeof herdar, nullptr,
                                   nullptr))
    falhar_inicio(::GetLastError());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nulo.get();
  si.lpAttributeList = lista;
  const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                      DETACHED_PROCESS;
  PROCESS_INFORMATION pi{};
  std::wstring bloco;
  if (ambiente) bloco = bloco_de_ambiente(*ambiente);
  void* env = ambiente ? bloco.data() : nullptr;
  // Out of our job when the job allows it, so the game outlives a launcher that closes its job.
  BOOL ok = ::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE, flags | CREATE_BREAKAWAY_FROM_JOB,
                             env, na_pasta ? pasta.c_str() : nullptr, &si.StartupInfo, &pi);
  if (!ok && ::GetLastError() == ERROR_ACCESS_DENIED)
    ok = ::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE, flags, env,
                          na_pasta ? pasta.c_str() : nullptr, &si.StartupInfo, &pi);
  if (!ok) falhar_inicio(::GetLastError());
  ::CloseHandle(pi.hThread);
  return std::make_shared<ProcessoWindows>(pi.hProcess, pi.dwProcessId);
}

}  // namespace plataforma
