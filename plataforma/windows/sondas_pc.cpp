// The PC probes' Win32 sources: memory status and system times, the Toolhelp process snapshot with
// each process's memory counters and times, a process's image path, the Uninstall registry keys,
// the drive list and an executable's version resource. Everything is read only.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "plataforma/sondas_pc.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace sondas_win {

// The text of a zero-terminated wide buffer up to its first zero.
std::string ate_o_zero(const wchar_t* buf, std::size_t max) {
  std::size_t n = 0;
  while (n < max && buf[n] != L'\0') ++n;
  return win::estreito(std::wstring_view(buf, n));
}

std::uint64_t contagem(const FILETIME& f) { return contagem_filetime(f.dwHighDateTime, f.dwLowDateTime); }

// A process or snapshot handle, closed when it goes.
struct AlcaSondas {
  HANDLE h = nullptr;
  explicit AlcaSondas(HANDLE x) : h(x) {}
  ~AlcaSondas() {
    if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  AlcaSondas(const AlcaSondas&) = delete;
  AlcaSondas& operator=(const AlcaSondas&) = delete;
  bool valida() const { return h && h != INVALID_HANDLE_VALUE; }
};

// A function of a system library, looked up by name.
template <class F>
F funcao_de(HMODULE m, const char* nome) {
  if (!m) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(m, nome)));
}

HMODULE biblioteca_do_sistema(const wchar_t* nome) {
  return ::LoadLibraryExW(nome, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// PROCESS_MEMORY_COUNTERS_EX2, field by field.
struct ContadoresMemoria {
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
  SIZE_T PrivateUsage;
  SIZE_T PrivateWorkingSetSize;
  ULONG64 SharedCommitUsage;
};

using MemoriaDoProcessoFn = BOOL(WINAPI*)(HANDLE, void*, DWORD);

// K32GetProcessMemoryInfo of kernel32, else GetProcessMemoryInfo of psapi.
MemoriaDoProcessoFn funcao_de_memoria() {
  static const MemoriaDoProcessoFn f = [] {
    auto k = funcao_de<MemoriaDoProcessoFn>(::GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo");
    if (k) return k;
    return funcao_de<MemoriaDoProcessoFn>(biblioteca_do_sistema(L"psapi.dll"), "GetProcessMemoryInfo");
  }();
  return f;
}

class ChaveWin final : public ChaveDoRegistro {
 public:
  explicit ChaveWin(HKEY h) : h_(h) {}
  ~ChaveWin() override { ::RegCloseKey(h_); }
  ChaveWin(const ChaveWin&) = delete;
  ChaveWin& operator=(const ChaveWin&) = delete;

  std::size_t subchaves() override {
    DWORD n = 0;
    const LSTATUS s = ::RegQueryInfoKeyW(h_, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
    if (s != ERROR_SUCCESS) throw ErroRegistro("não consegui contar as subchaves (" + std::to_string(s) + ")");
    return n;
  }

  std::string nome_da_subchave(std::size_t indice) override {
    wchar_t nome[256];
    DWORD n = 256;
    const LSTATUS s = ::RegEnumKeyExW(h_, static_cast<DWORD>(indice), nome, &n, nullptr, nullptr, nullptr, nullptr);
    if (s != ERROR_SUCCESS) throw ErroRegistro("subchave " + std::to_string(indice) + " (" + std::to_string(s) + ")");
    return win::estreito(std::wstring_view(nome, n));
  }

  std::unique_ptr<ChaveDoRegistro> abrir(const std::string& nome) override {
    HKEY sub = nullptr;
    const LSTATUS s = ::RegOpenKeyExW(h_, win::largo(nome).c_str(), 0, KEY_READ, &sub);
    if (s != ERROR_SUCCESS) throw ErroRegistro("não consegui abrir a subchave (" + std::to_string(s) + ")");
    return std::make_unique<ChaveWin>(sub);
  }

  ValorDoRegistro valor(const std::string& nome) override {
    using Tipo = ValorDoRegistro::Tipo;
    const std::wstring n = win::largo(nome);
    // Values the finder reads are short; a bound keeps a strange one from filling memory.
    constexpr DWORD MAXIMO = 1u << 16;
    std::vector<BYTE> dados(512);
    DWORD tipo = 0;
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
      DWORD tam = static_cast<DWORD>(dados.size());
      const LSTATUS s = ::RegQueryValueExW(h_, n.c_str(), nullptr, &tipo, dados.data(), &tam);
      if (s == ERROR_MORE_DATA) {
        if (tam > MAXIMO) return {};
        dados.resize(tam + sizeof(wchar_t));
        continue;
      }
      if (s != ERROR_SUCCESS) return {};
      dados.resize(tam);
      ValorDoRegistro v;
      switch (tipo) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ: {
          std::wstring w(reinterpret_cast<const wchar_t*>(dados.data()), dados.size() / sizeof(wchar_t));
          while (!w.empty() && w.back() == L'\0') w.pop_back();
          if (tipo == REG_MULTI_SZ) {
            for (auto& c : w)
              if (c == L'\0') c = L'\n';
            v.tipo = Tipo::outro;
          } else {
            v.tipo = Tipo::texto;
          }
          v.texto = win::estreito(w);
          return v;
        }
        case REG_DWORD:
          if (dados.size() >= 4) {
            DWORD x = 0;
            std::memcpy(&x, dados.data(), 4);
            v.tipo = Tipo::numero;
            v.numero = x;
          }
          return v;
        case REG_QWORD:
          if (dados.size() >= 8) {
            std::uint64_t x = 0;
            std::memcpy(&x, dados.data(), 8);
            v.tipo = Tipo::numero;
            v.numero = x;
          }
          return v;
        default:
          v.tipo = Tipo::outro;
          return v;
      }
    }
    return {};
  }

 private:
  HKEY h_;
};

}  // namespace sondas_win

bool medidas_do_windows() { return true; }

std::optional<MemoriaDoComputador> memoria_do_computador() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!::GlobalMemoryStatusEx(&m)) return std::nullopt;
  return MemoriaDoComputador{m.ullTotalPhys, m.ullAvailPhys};
}

std::optional<TemposDoComputador> tempos_do_computador() {
  FILETIME ocioso{}, kernel{}, usuario{};
  if (!::GetSystemTimes(&ocioso, &kernel, &usuario)) return std::nullopt;
  return TemposDoComputador{sondas_win::contagem(ocioso), sondas_win::contagem(kernel), sondas_win::contagem(usuario)};
}

std::filesystem::path pasta_do_kernel() { return {}; }

std::optional<std::int64_t> tamanho_da_pagina() {
  SYSTEM_INFO si{};
  ::GetSystemInfo(&si);
  if (si.dwPageSize == 0) return std::nullopt;
  return static_cast<std::int64_t>(si.dwPageSize);
}

std::optional<std::pair<double, double>> tempos_deste_processo() {
  FILETIME criado{}, saiu{}, kernel{}, usuario{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &criado, &saiu, &kernel, &usuario)) return std::nullopt;
  return std::pair{static_cast<double>(sondas_win::contagem(usuario)) / 1e7,
                   static_cast<double>(sondas_win::contagem(kernel)) / 1e7};
}

std::uint32_t id_deste_processo() { return ::GetCurrentProcessId(); }

std::optional<std::vector<EntradaDeProcesso>> processos_do_computador() {
  sondas_win::AlcaSondas foto(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!foto.valida()) return std::nullopt;
  std::vector<EntradaDeProcesso> r;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = ::Process32FirstW(foto.h, &e); ok; ok = ::Process32NextW(foto.h, &e))
    r.push_back({e.th32ProcessID, e.th32ParentProcessID, sondas_win::ate_o_zero(e.szExeFile, MAX_PATH)});
  return r;
}

std::optional<ContasDeProcesso> contas_do_processo(std::uint32_t pid) {
  const sondas_win::MemoriaDoProcessoFn memoria = sondas_win::funcao_de_memoria();
  if (!memoria) throw std::runtime_error("o sistema não tem GetProcessMemoryInfo");
  HANDLE h = ::OpenProcess(0x1410, FALSE, pid);
  if (!h) h = ::OpenProcess(0x1000, FALSE, pid);
  if (!h) return std::nullopt;
  sondas_win::AlcaSondas processo(h);
  ContasDeProcesso c;
  sondas_win::ContadoresMemoria pmc{};
  pmc.cb = sizeof pmc;
  BOOL ok = memoria(h, &pmc, pmc.cb);
  if (!ok) {
    // Systems that only know the basic record: the working set counts, the private one stays 0.
    pmc = sondas_win::ContadoresMemoria{};
    pmc.cb = static_cast<DWORD>(offsetof(sondas_win::ContadoresMemoria, PrivateUsage));
    ok = memoria(h, &pmc, pmc.cb);
  }
  if (ok) {
    c.memoria = true;
    c.particular = pmc.PrivateWorkingSetSize;
    c.conjunto = pmc.WorkingSetSize;
  }
  FILETIME criado{}, saiu{}, kernel{}, usuario{};
  if (::GetProcessTimes(h, &criado, &saiu, &kernel, &usuario))
    c.tempo = sondas_win::contagem(kernel) + sondas_win::contagem(usuario);
  return c;
}

std::string caminho_do_processo(std::uint32_t pid) {
  HANDLE h = ::OpenProcess(0x1000, FALSE, pid);
  if (!h) return std::string();
  sondas_win::AlcaSondas processo(h);
  // A program under a long path needs more than MAX_PATH; 32 767 characters is the most there is.
  for (DWORD tamanho = MAX_PATH + 1; tamanho <= 32768; tamanho *= 2) {
    std::wstring buf(tamanho, L'\0');
    DWORD n = tamanho;
    if (::QueryFullProcessImageNameW(h, 0, buf.data(), &n)) return sondas_win::ate_o_zero(buf.data(), std::min(n, tamanho));
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
  }
  return std::string();
}

bool ha_registro() { return true; }

std::unique_ptr<ChaveDoRegistro> abrir_chave_do_registro(RaizRegistro raiz, const std::string& caminho) {
  HKEY h = nullptr;
  const LSTATUS s = ::RegOpenKeyExW(raiz == RaizRegistro::usuario_atual ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                                    win::largo(caminho).c_str(), 0, KEY_READ, &h);
  if (s != ERROR_SUCCESS) throw ErroRegistro("não consegui abrir a chave (" + std::to_string(s) + ")");
  return std::make_unique<sondas_win::ChaveWin>(h);
}

bool caminhos_sem_caixa() { return true; }

std::uint32_t mascara_de_discos() { return ::GetLogicalDrives(); }

int tipo_de_disco(const std::string& raiz) {
  return static_cast<int>(::GetDriveTypeW(win::largo(raiz).c_str()));
}

std::optional<std::vector<std::uint32_t>> bloco_de_versao(const std::string& caminho) {
  using TamanhoFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using ConsultaFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  try {
    const std::wstring w = win::largo(caminho);
    if (w.empty()) return std::nullopt;
    HMODULE versao = sondas_win::biblioteca_do_sistema(L"version.dll");
    if (!versao) return std::nullopt;
    struct Liberar {
      HMODULE m;
      ~Liberar() { ::FreeLibrary(m); }
    } liberar{versao};
    const auto tamanho = sondas_win::funcao_de<TamanhoFn>(versao, "GetFileVersionInfoSizeW");
    const auto info = sondas_win::funcao_de<InfoFn>(versao, "GetFileVersionInfoW");
    const auto consulta = sondas_win::funcao_de<ConsultaFn>(versao, "VerQueryValueW");
    if (!tamanho || !info || !consulta) return std::nullopt;
    const DWORD n = tamanho(w.c_str(), nullptr);
    // A version resource is a few KiB; a larger one is not read.
    if (n == 0 || n > (1u << 20)) return std::nullopt;
    std::vector<BYTE> buf(n, 0);
    if (!info(w.c_str(), 0, n, buf.data())) return std::nullopt;
    void* bloco = nullptr;
    UINT len = 0;
    if (!consulta(buf.data(), L"\\", &bloco, &len) || !bloco) return std::nullopt;
    const BYTE* ini = static_cast<const BYTE*>(bloco);
    if (ini < buf.data() || ini + len > buf.data() + buf.size()) return std::nullopt;
    std::vector<std::uint32_t> palavras(len / 4);
    std::memcpy(palavras.data(), ini, palavras.size() * 4);
    return palavras;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace plataforma
