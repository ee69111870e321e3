// The swapper's system side on Windows. Windows holds a running program's folder, so a held
// folder shows up as a failed move that the swap tries again; it has no one-step swap of two
// folders, so the swap makes its two moves there.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/windows/texto_largo.hpp"
#include "trocador/sistema.hpp"

namespace trocador {

namespace {

constexpr int PROFUNDIDADE_ARVORE = 64;

using plataforma::win::estreito;
using plataforma::win::largo;

Falha falha_windows(DWORD codigo) {
  Falha f;
  f.codigo_windows = codigo;
  f.tipo = "WinError " + std::to_string(codigo);
  wchar_t* texto = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, codigo, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring m = n && texto ? std::wstring(texto, n) : L"erro do Windows";
  if (texto) ::LocalFree(texto);
  while (!m.empty() && (m.back() == L'\n' || m.back() == L'\r' || m.back() == L' ' || m.back() == L'.')) m.pop_back();
  f.mensagem = estreito(m);
  return f;
}

DWORD atributos(const std::string& c) { return ::GetFileAttributesW(largo(c).c_str()); }

bool escrever_tudo(HANDLE h, const char* p, std::size_t n) {
  while (n > 0) {
    DWORD escrito = 0;
    DWORD pedaco = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
    if (!::WriteFile(h, p, pedaco, &escrito, nullptr)) return false;
    p += escrito;
    n -= escrito;
  }
  return true;
}

// The first failure is kept; the rest of the tree is still tried.
std::optional<Falha> remover(const std::wstring& p, int profundidade) {
  DWORD a = ::GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return falha_windows(e);
  }
  if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  std::optional<Falha> primeira;
  // A junction or link is removed itself, never followed.
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT) && profundidade < PROFUNDIDADE_ARVORE) {
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileW((p + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring nome = d.cFileName;
        if (nome == L"." || nome == L"..") continue;
        if (auto f = remover(p + L"\\" + nome, profundidade + 1); f && !primeira) primeira = f;
      } while (::FindNextFileW(h, &d));
      ::FindClose(h);
    }
  }
  const BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(p.c_str()) : ::DeleteFileW(p.c_str());
  if (!ok && !primeira) primeira = falha_windows(::GetLastError());
  return primeira;
}

// The volume a path lies on ("C:\\", or the mount point inside a drive); empty when unknown.
std::wstring volume_de(const std::wstring& p) {
  std::wstring r(p.size() + 2 > MAX_PATH + 1 ? p.size() + 2 : MAX_PATH + 1, L'\0');
  if (!::GetVolumePathNameW(p.c_str(), r.data(), static_cast<DWORD>(r.size()))) return {};
  r.resize(std::wcslen(r.c_str()));
  return r;
}

std::optional<Falha> descarregar(const std::wstring& arquivo) {
  HANDLE h = ::CreateFileW(arquivo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return falha_windows(::GetLastError());
  bool ok = ::FlushFileBuffers(h);
  DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return falha_windows(e);
  return std::nullopt;
}

// Files with their times and attributes (CopyFileW keeps both); a link is copied as what it
// points to.
std::optional<Falha> copiar(const std::wstring& origem, const std::wstring& destino, int profundidade) {
  if (profundidade > PROFUNDIDADE_ARVORE) return falha_windows(ERROR_CANT_RESOLVE_FILENAME);
  DWORD a = ::GetFileAttributesW(origem.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return falha_windows(::GetLastError());
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!::CopyFileW(origem.c_str(), destino.c_str(), TRUE)) return falha_windows(::GetLastError());
    if (a & FILE_ATTRIBUTE_READONLY) return std::nullopt;
    return descarregar(destino);
  }
  if (!::CreateDirectoryW(destino.c_str(), nullptr)) return falha_windows(::GetLastError());
  WIN32_FIND_DATAW d;
  HANDLE h = ::FindFirstFileW((origem + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return falha_windows(::GetLastError());
  std::optional<Falha> f;
  for (;;) {
    std::wstring nome = d.cFileName;
    if (nome != L"." && nome != L"..") {
      f = copiar(origem + L"\\" + nome, destino + L"\\" + nome, profundidade + 1);
      if (f) break;
    }
    // Only ERROR_NO_MORE_FILES is the end of the folder; any other failure fails the copy.
    if (!::FindNextFileW(h, &d)) {
      const DWORD e = ::GetLastError();
      if (e != ERROR_NO_MORE_FILES) f = falha_windows(e);
      break;
    }
  }
  ::FindClose(h);
  return f;
}

class SistemaWindows final : public Sistema {
 public:
  double agora() override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  void dormir(double s) override {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
  }
  std::string hora_local() override {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    char b[16];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    return b;
  }

  bool processo_vivo(long long pid) override {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return false;
    DWORD r = ::WaitForSingleObject(h, 0);
    ::CloseHandle(h);
    return r == WAIT_TIMEOUT;
  }

  bool anexar(const std::string& arquivo, const std::string& bytes) override {
    // Never through a link planted in the data folder.
    DWORD a = atributos(arquivo);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    HANDLE h = ::CreateFileW(largo(arquivo).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = escrever_tudo(h, bytes.data(), bytes.size());
    return ::CloseHandle(h) && ok;
  }

  std::optional<std::string> ler(const std::string& arquivo, std::size_t limite, Falha* falha) override {
    HANDLE h = ::CreateFileW(largo(arquivo).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (falha) *falha = falha_windows(::GetLastError());
      return std::nullopt;
    }
    std::string r;
    char b[8192];
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(h, b, sizeof b, &n, nullptr)) {
        if (falha) *falha = falha_windows(::GetLastError());
        ::CloseHandle(h);
        return std::nullopt;
      }
      if (n == 0) break;
      if (r.size() + n > limite) {
        ::CloseHandle(h);
        if (falha) {
          *falha = falha_windows(ERROR_FILE_TOO_LARGE);
          falha->mensagem = "arquivo grande demais (mais de " + std::to_string(limite) + " bytes)";
        }
        return std::nullopt;
      }
      r.append(b, n);
    }
    ::CloseHandle(h);
    return r;
  }

  bool e_arquivo(const std::string& c) override {
    DWORD a = atributos(c);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool e_pasta(const std::string& c) override {
    DWORD a = atributos(c);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool existe(const std::string& c) override { return atributos(c) != INVALID_FILE_ATTRIBUTES; }
  void remover_arquivo(const std::string& c) override { ::DeleteFileW(largo(c).c_str()); }
  std::optional<Falha> remover_arvore(const std::string& c) override { return remover(largo(c), 0); }

  std::optional<Falha> renomear(const std::string& origem, const std::string& destino) override {
    if (::MoveFileExW(largo(origem).c_str(), largo(destino).c_str(), MOVEFILE_REPLACE_EXISTING)) return std::nullopt;
    return falha_windows(::GetLastError());
  }
  std::optional<Falha> permutar(const std::string&, const std::string&) override {
    return falha_windows(ERROR_NOT_SUPPORTED);
  }
  bool nao_suportada(const Falha& f) override { return f.codigo_windows == ERROR_NOT_SUPPORTED; }
  bool mesmo_disco(const std::string& a, const std::string& b) override {
    const std::wstring va = volume_de(largo(a)), vb = volume_de(largo(b));
    if (va.empty() || vb.empty()) return true;
    return ::CompareStringOrdinal(va.c_str(), -1, vb.c_str(), -1, TRUE) == CSTR_EQUAL;
  }

  std::optional<Falha> copiar_arvore(const std::string& origem, const std::string& destino) override {
    return copiar(largo(origem), largo(destino), 0);
  }

  std::optional<Processo> abrir(const std::string& executavel, Falha* falha) override {
    std::wstring exe = largo(executavel);
    std::wstring pasta = exe.substr(0, exe.find_last_of(L"\\/"));
    std::wstring linha = exe.find(L' ') != std::wstring::npos ? L"\"" + exe + L"\"" : exe;
    // The null device on the three standard streams, and no other handle inherited.
    SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nulo = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel,
                                OPEN_EXISTING, 0, nullptr);
    SIZE_T tamanho = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
    std::vector<char> memoria(tamanho);
    auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
    bool com_lista = nulo != INVALID_HANDLE_VALUE && ::InitializeProcThreadAttributeList(lista, 1, 0, &tamanho) &&
                     ::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &nulo, sizeof nulo,
                                                 nullptr, nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    if (com_lista) {
      si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
      si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nulo;
      si.lpAttributeList = lista;
    }
    PROCESS_INFORMATION pi{};
    DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | (com_lista ? EXTENDED_STARTUPINFO_PRESENT : 0);
    BOOL ok = ::CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, com_lista ? TRUE : FALSE, flags, nullptr,
                               pasta.c_str(), &si.StartupInfo, &pi);
    DWORD erro = ::GetLastError();
    if (com_lista) ::DeleteProcThreadAttributeList(lista);
    if (nulo != INVALID_HANDLE_VALUE) ::CloseHandle(nulo);
    if (!ok) {
      if (falha) *falha = falha_windows(erro);
      return std::nullopt;
    }
    ::CloseHandle(pi.hThread);
    Processo p;
    p.pid = pi.dwProcessId;
    p.alca = reinterpret_cast<std::uintptr_t>(pi.hProcess);
    return p;
  }

  // The handle is waited on (the end is not at once) and closed: the process is gone afterwards.
  void terminar(Processo& p) override {
    if (!p.alca) return;
    HANDLE h = reinterpret_cast<HANDLE>(p.alca);
    if (::WaitForSingleObject(h, 0) == WAIT_TIMEOUT && ::TerminateProcess(h, 1)) ::WaitForSingleObject(h, 5000);
    ::CloseHandle(h);
    p.alca = 0;
  }

  std::string absoluto(const std::string& c) override {
    std::wstring w = largo(c);
    DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return c;
    std::wstring r(n, L'\0');
    n = ::GetFullPathNameW(w.c_str(), n, r.data(), nullptr);
    r.resize(n);
    return estreito(r);
  }
  std::string pasta_atual() override {
    DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring r(n, L'\0');
    n = ::GetCurrentDirectoryW(n, r.data());
    r.resize(n);
    return estreito(r);
  }

  // The lock file opened without sharing, held until the process ends: the update's own opening
  // of it fails while a swap runs.
  Trava travar(const std::string& arquivo) override {
    if (trava_ != INVALID_HANDLE_VALUE && arquivo == arquivo_trava_) return Trava::Tomada;
    HANDLE h = ::CreateFileW(largo(arquivo).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return ::GetLastError() == ERROR_SHARING_VIOLATION ? Trava::Ocupada : Trava::SemArquivo;
    if (trava_ != INVALID_HANDLE_VALUE) ::CloseHandle(trava_);
    trava_ = h;
    arquivo_trava_ = arquivo;
    return Trava::Tomada;
  }

 private:
  HANDLE trava_ = INVALID_HANDLE_VALUE;
  std::string arquivo_trava_;
};

}  // namespace

Sistema& sistema_real() {
  static SistemaWindows s;
  return s;
}

}  // namespace trocador
