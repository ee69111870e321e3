// CreateProcessW into a job object (a time-out ends the program and what it started), with only
// its own pipe ends inherited, and both pipes read with overlapped I/O on this one thread, so
// neither can fill while we wait on the other.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <vector>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string_view>

#include "plataforma/comando.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace comando_win {

std::string texto_do_erro_win(DWORD codigo) {
  wchar_t* buf = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) ::LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "erro " + std::to_string(codigo) : win::estreito(w);
}

[[noreturn]] void falhar_comando(DWORD codigo) { throw ErroComando(texto_do_erro_win(codigo)); }

// The short names of the causes a start can fail with; others by number.
std::string nome_do_erro_win(DWORD codigo) {
  switch (codigo) {
    case ERROR_FILE_NOT_FOUND: return "ERROR_FILE_NOT_FOUND";
    case ERROR_PATH_NOT_FOUND: return "ERROR_PATH_NOT_FOUND";
    case ERROR_ACCESS_DENIED: return "ERROR_ACCESS_DENIED";
    case ERROR_BAD_EXE_FORMAT: return "ERROR_BAD_EXE_FORMAT";
    case ERROR_DIRECTORY: return "ERROR_DIRECTORY";
    case ERROR_SHARING_VIOLATION: return "ERROR_SHARING_VIOLATION";
    case ERROR_NOT_ENOUGH_MEMORY: return "ERROR_NOT_ENOUGH_MEMORY";
    default: return "erro " + std::to_string(codigo);
  }
}

// The environment block CreateProcessW reads: "name=value" pairs, each ended by a NUL, sorted by
// name without regard to case, and one more NUL at the end.
std::wstring bloco_ambiente(const std::map<std::string, std::string>& ambiente) {
  std::vector<std::wstring> itens;
  for (const auto& [nome, valor] : ambiente) itens.push_back(win::largo(nome) + L"=" + win::largo(valor));
  auto maiuscula = [](std::wstring w) {
    for (auto& c : w) c = static_cast<wchar_t>(std::towupper(c));
    return w;
  };
  std::sort(itens.begin(), itens.end(),
            [&](const std::wstring& a, const std::wstring& b) { return maiuscula(a) < maiuscula(b); });
  std::wstring bloco;
  for (const auto& i : itens) {
    bloco += i;
    bloco.push_back(L'\0');
  }
  if (bloco.empty()) bloco.push_back(L'\0');
  bloco.push_back(L'\0');
  return bloco;
}

struct AlcaComando {
  HANDLE h = nullptr;
  AlcaComando() = default;
  explicit AlcaComando(HANDLE x) : h(x) {}
  ~AlcaComando() { fechar(); }
  AlcaComando(const AlcaComando&) = delete;
  AlcaComando& operator=(const AlcaComando&) = delete;
  bool valida() const { return h && h != INVALID_HANDLE_VALUE; }
  void fechar() {
    if (valida()) ::CloseHandle(h);
    h = nullptr;
  }
};

bool arquivo_existe(const std::wstring& p) {
  const DWORD a = ::GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A bare program name is looked for in the system folder and then in PATH, never in the current
// folder (a file planted there must not run in the system tool's place).
std::wstring achar_programa(const std::wstring& nome) {
  if (nome.find_first_of(L"\\/:") != std::wstring::npos) return nome;
  std::vector<std::wstring> pastas;
  if (std::wstring s = win::pasta_do_sistema(); !s.empty()) pastas.push_back(std::move(s));
  const DWORD tam = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (tam > 0 && tam < (1u << 16)) {
    std::wstring path(tam, L'\0');
    const DWORD lido = ::GetEnvironmentVariableW(L"PATH", path.data(), tam);
    path.resize(std::min<DWORD>(lido, tam));
    std::size_t i = 0;
    while (i <= path.size()) {
      std::size_t j = path.find(L';', i);
      if (j == std::wstring::npos) j = path.size();
      std::wstring p = path.substr(i, j - i);
      p.erase(std::remove(p.begin(), p.end(), L'"'), p.end());
      if (!p.empty() && p != L".") pastas.push_back(std::move(p));
      i = j + 1;
    }
  }
  const bool tem_extensao = nome.find(L'.') != std::wstring::npos;
  for (const auto& pasta : pastas) {
    std::wstring base = pasta;
    if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
    base += nome;
    if (tem_extensao && arquivo_existe(base)) return base;
    for (const wchar_t* ext : {L".exe", L".com"})
      if (arquivo_existe(base + ext)) return base + ext;
  }
  throw ErroComando("programa não encontrado: " + win::estreito(nome));
}

// One pipe our side reads with overlapped I/O.
struct CanoComando {
  AlcaComando leitura;
  AlcaComando evento;
  OVERLAPPED ov{};
  char buf[16384];
  bool pendente = false;
  bool fechado = false;
  std::string* destino = nullptr;
};

std::wstring nome_do_cano() {
  static std::atomic<unsigned long> contador{0};
  return L"\\\\.\\pipe\\vantiro-comando-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++contador) + L"-" + std::to_wstring(::GetTickCount64());
}

// Makes the pipe: our overlapped read end and the inheritable write end for the program.
HANDLE abrir_cano(CanoComando& c) {
  const std::wstring nome = nome_do_cano();
  c.leitura.h =
      ::CreateNamedPipeW(nome.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr);
  if (!c.leitura.valida()) falhar_comando(::GetLastError());
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE escrita = ::CreateFileW(nome.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (escrita == INVALID_HANDLE_VALUE) falhar_comando(::GetLastError());
  c.evento.h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!c.evento.valida()) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(escrita);
    falhar_comando(e);
  }
  // The write end is already connected; this only confirms it.
  OVERLAPPED ov{};
  ov.hEvent = c.evento.h;
  if (!::ConnectNamedPipe(c.leitura.h, &ov)) {
    const DWORD e = ::GetLastError();
    DWORD n = 0;
    if (e == ERROR_IO_PENDING && ::GetOverlappedResult(c.leitura.h, &ov, &n, TRUE)) return escrita;
    if (e != ERROR_PIPE_CONNECTED) {
      ::CloseHandle(escrita);
      falhar_comando(e);
    }
  }
  return escrita;
}

// Starts the next read unless one is waiting; reads that finish at once are taken in place.
void pedir_leitura(CanoComando& c, std::size_t limite, bool& cortada) {
  while (!c.pendente && !c.fechado) {
    ::ResetEvent(c.evento.h);
    c.ov = OVERLAPPED{};
    c.ov.hEvent = c.evento.h;
    DWORD n = 0;
    if (::ReadFile(c.leitura.h, c.buf, sizeof c.buf, &n, &c.ov)) {
      comando_interno::guardar_lido(*c.destino, c.buf, n, limite, cortada);
      continue;
    }
    const DWORD e = ::GetLastError();
    if (e == ERROR_IO_PENDING)
      c.pendente = true;
    else
      c.fechado = true;  // ERROR_BROKEN_PIPE: the program's side is closed
  }
}

void colher_leitura(CanoComando& c, std::size_t limite, bool& cortada) {
  DWORD n = 0;
  c.pendente = false;
  if (::GetOverlappedResult(c.leitura.h, &c.ov, &n, FALSE))
    comando_interno::guardar_lido(*c.destino, c.buf, n, limite, cortada);
  else
    c.fechado = true;
}

void cancelar_leitura(CanoComando& c) {
  if (!c.pendente) return;
  ::CancelIoEx(c.leitura.h, &c.ov);
  DWORD n = 0;
  // The buffer must not go before the system is done with it.
  ::GetOverlappedResult(c.leitura.h, &c.ov, &n, TRUE);
  c.pendente = false;
}

}  // namespace comando_win

SaidaComando rodar_comando(const PedidoComando& pedido) {
  namespace cw = comando_win;
  if (pedido.args.empty() || pedido.args[0].empty()) throw ErroComando("nenhum programa para rodar");
  const std::wstring programa = cw::achar_programa(win::largo(pedido.args[0]));
  std::wstring linha = win::largo(linha_de_comando_windows(pedido.args));

  SaidaComando s;
  cw::CanoComando canos[2];
  canos[0].destino = &s.saida;
  canos[1].destino = &s.erros;
  cw::AlcaComando escrita_saida(cw::abrir_cano(canos[0]));
  cw::AlcaComando escrita_erros(cw::abrir_cano(canos[1]));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  cw::AlcaComando nulo(
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!nulo.valida()) cw::falhar_comando(::GetLastError());

  // Only these three handles reach the program, whatever else of ours is inheritable.
  HANDLE herdados[3] = {nulo.h, escrita_saida.h, escrita_erros.h};
  SIZE_T tam_lista = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tam_lista);
  std::vector<char> lista_buf(tam_lista);
  auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lista_buf.data());
  if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tam_lista)) cw::falhar_comando(::GetLastError());
  struct ApagarLista {
    LPPROC_THREAD_ATTRIBUTE_LIST l;
    ~ApagarLista() { ::DeleteProcThreadAttributeList(l); }
  } apagar{lista};
  if (!::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados, sizeof herdados, nullptr,
                                   nullptr))
    cw::falhar_comando(::GetLastError());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nulo.h;
  si.StartupInfo.hStdOutput = escrita_saida.h;
  si.StartupInfo.hStdError = escrita_erros.h;
  si.lpAttributeList = lista;

  // The job ends everything the program started when it is closed or the time runs out.
  cw::AlcaComando trabalho(::CreateJobObjectW(nullptr, nullptr));
  if (trabalho.valida()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION li{};
    li.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(trabalho.h, JobObjectExtendedLimitInformation, &li, sizeof li);
  }
  DWORD flags = CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (pedido.sem_janela) flags |= CREATE_NO_WINDOW;
  const std::wstring pasta = pedido.pasta.empty() ? std::wstring() : pedido.pasta.wstring();
  PROCESS_INFORMATION pi{};
  std::wstring ambiente = pedido.ambiente ? cw::bloco_ambiente(*pedido.ambiente) : std::wstring();
  if (!::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE, flags,
                        pedido.ambiente ? ambiente.data() : nullptr, pasta.empty() ? nullptr : pasta.c_str(),
                        &si.StartupInfo, &pi)) {
    const DWORD e = ::GetLastError();
    throw ErroInicioComando(cw::texto_do_erro_win(e), cw::nome_do_erro_win(e));
  }
  cw::AlcaComando processo(pi.hProcess);
  cw::AlcaComando fio(pi.hThread);
  const bool no_trabalho = trabalho.valida() && ::AssignProcessToJobObject(trabalho.h, pi.hProcess);
  ::ResumeThread(pi.hThread);
  fio.fechar();
  escrita_saida.fechar();
  escrita_erros.fechar();
  nulo.fechar();

  auto encerrar = [&] {
    if (no_trabalho)
      ::TerminateJobObject(trabalho.h, 1);
    else
      ::TerminateProcess(processo.h, 1);
    ::WaitForSingleObject(processo.h, 5000);
  };
  using relogio = std::chrono::steady_clock;
  const double limite = std::isfinite(pedido.limite_s) ? std::max(0.0, pedido.limite_s) : 1e9;
  const auto fim =
      relogio::now() + std::chrono::duration_cast<relogio::duration>(std::chrono::duration<double>(limite));
  bool saiu = false;
  try {
    while (true) {
      for (auto& c : canos) cw::pedir_leitura(c, pedido.limite_bytes, s.cortada);
      HANDLE espera[3];
      cw::CanoComando* dono[3] = {nullptr, nullptr, nullptr};
      DWORD n = 0;
      for (auto& c : canos)
        if (c.pendente) dono[n] = &c, espera[n++] = c.evento.h;
      if (!saiu) espera[n++] = processo.h;
      if (n == 0) break;
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - relogio::now()).count();
      if (resta <= 0) throw ErroTempoComando("o programa não terminou no tempo");
      const DWORD w = ::WaitForMultipleObjects(n, espera, FALSE, static_cast<DWORD>(std::min<long long>(resta, 60000)));
      if (w == WAIT_TIMEOUT) continue;
      if (w >= WAIT_OBJECT_0 + n) cw::falhar_comando(::GetLastError());
      const DWORD i = w - WAIT_OBJECT_0;
      if (dono[i])
        cw::colher_leitura(*dono[i], pedido.limite_bytes, s.cortada);
      else
        saiu = true;
    }
  } catch (...) {
    encerrar();
    for (auto& c : canos) cw::cancelar_leitura(c);
    throw;
  }
  DWORD codigo = 0;
  ::GetExitCodeProcess(processo.h, &codigo);
  s.codigo = static_cast<int>(codigo);
  return s;
}

}  // namespace plataforma
