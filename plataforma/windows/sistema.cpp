#include "plataforma/sistema.hpp"

#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

// The version as the system itself knows it (GetVersionEx answers what the program's manifest
// claims to support).
std::optional<RTL_OSVERSIONINFOW> versao_real() {
  using Fn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
  HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
  auto f = nt ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(nt, "RtlGetVersion"))) : nullptr;
  if (!f) return std::nullopt;
  RTL_OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (f(&v) != 0) return std::nullopt;
  return v;
}

const char* palavra_do_estado(ULONG estado) {
  switch (estado) {
    case StateInitialized: return "iniciando";
    case StateReady: return "pronto para rodar";
    case StateRunning: return "rodando";
    case StateStandby: return "prestes a rodar";
    case StateTerminated: return "terminado";
    case StateWait: return "esperando";
    case StateTransition: return "em transição";
    default: return "desconhecido";
  }
}

const char* motivo_da_espera(ULONG m) {
  switch (m) {
    case Executive: case WrExecutive: return "o sistema";
    case DelayExecution: case WrDelayExecution: return "uma pausa";
    case Suspended: case WrSuspended: return "suspensa";
    case UserRequest: case WrUserRequest: return "um evento ou uma trava";
    case WrQueue: return "uma fila de trabalho";
    case PageIn: case WrPageIn: return "leitura de memória do disco";
    default: return nullptr;
  }
}

std::string nome_do_fio(DWORD id) {
  using Fn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  static const Fn f = [] {
    HMODULE k = ::GetModuleHandleW(L"kernel32.dll");
    return k ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(k, "GetThreadDescription"))) : nullptr;
  }();
  if (!f) return {};
  win::Alca h(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!h) return {};
  PWSTR d = nullptr;
  std::string r;
  if (SUCCEEDED(f(h.get(), &d)) && d) r = win::estreito(d);
  if (d) ::LocalFree(d);
  return r;
}

}  // namespace

std::string descricao_do_sistema() {
  auto v = versao_real();
  if (!v) return "Windows";
  const std::string numero = std::to_string(v->dwMajorVersion) + "." + std::to_string(v->dwMinorVersion) + "." +
                             std::to_string(v->dwBuildNumber);
  std::string lancamento = v->dwMajorVersion == 10 && v->dwBuildNumber >= 22000
                               ? "11"
                               : v->dwMajorVersion == 6 && v->dwMinorVersion == 3 ? "8.1"
                               : v->dwMajorVersion == 6 && v->dwMinorVersion == 2 ? "8"
                               : v->dwMajorVersion == 6 && v->dwMinorVersion == 1 ? "7"
                                                                                  : std::to_string(v->dwMajorVersion);
  const std::string pacote = v->szCSDVersion[0] ? win::estreito(v->szCSDVersion) : std::string("SP0");
  return "Windows-" + lancamento + "-" + numero + "-" + pacote;
}

std::optional<NomeDoSistema> nome_do_sistema() {
  auto v = versao_real();
  if (!v) return std::nullopt;
  const std::string lancamento = v->dwMajorVersion == 10 && v->dwBuildNumber >= 22000 ? "11"
                                 : v->dwMajorVersion == 6 && v->dwMinorVersion == 3   ? "8.1"
                                 : v->dwMajorVersion == 6 && v->dwMinorVersion == 2   ? "8"
                                 : v->dwMajorVersion == 6 && v->dwMinorVersion == 1   ? "7"
                                                                                      : std::to_string(v->dwMajorVersion);
  return NomeDoSistema{"Windows", lancamento,
                       std::to_string(v->dwMajorVersion) + "." + std::to_string(v->dwMinorVersion) + "." +
                           std::to_string(v->dwBuildNumber)};
}

// The machine's GUID that Windows writes at installation, read from the 64-bit registry view.
std::string identificador_do_computador() {
  wchar_t buf[128] = {};
  DWORD tam = sizeof buf;
  const LONG rc = ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                 RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buf, &tam);
  std::string id = rc == ERROR_SUCCESS ? win::estreito(buf) : std::string();
  const auto ini = id.find_first_not_of(" \t\r\n");
  if (ini == std::string::npos)
    throw std::runtime_error("o sistema não tem identificador do computador (MachineGuid)");
  return id.substr(ini, id.find_last_not_of(" \t\r\n") - ini + 1);
}

std::optional<double> segundos_desde_que_ligou() { return static_cast<double>(::GetTickCount64()) / 1000.0; }

std::optional<int> build_do_windows() {
  auto v = versao_real();
  if (!v) return std::nullopt;
  return static_cast<int>(v->dwBuildNumber);
}

std::vector<FioDoProcesso> fios_do_processo() {
  using Fn = NTSTATUS(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
  auto consultar =
      nt ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(nt, "NtQuerySystemInformation"))) : nullptr;
  std::vector<FioDoProcesso> r;
  if (!consultar) return r;
  std::vector<std::uint64_t> buf(1 << 15);  // 8-byte aligned
  for (int tentativa = 0; tentativa < 6; ++tentativa) {
    ULONG precisa = 0;
    const ULONG tam = static_cast<ULONG>(buf.size() * sizeof(std::uint64_t));
    const NTSTATUS st = consultar(5 /* SystemProcessInformation */, buf.data(), tam, &precisa);
    if (st == static_cast<NTSTATUS>(0xC0000004L) /* STATUS_INFO_LENGTH_MISMATCH */) {
      buf.resize(std::max<std::size_t>(buf.size() * 2, precisa / sizeof(std::uint64_t) + 4096));
      continue;
    }
    if (st < 0) return r;
    const DWORD eu = ::GetCurrentProcessId();
    const auto* base = reinterpret_cast<const unsigned char*>(buf.data());
    for (std::size_t pos = 0;;) {
      const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(base + pos);
      if (reinterpret_cast<ULONG_PTR>(p->UniqueProcessId) == eu) {
        // The threads follow the process record (0x100 bytes on 64-bit systems).
        const auto* fios = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(base + pos + 0x100);
        LONGLONG primeiro = 0;
        std::size_t i_primeiro = 0;
        for (ULONG i = 0; i < p->NumberOfThreads; ++i) {
          const auto& t = fios[i];
          FioDoProcesso f;
          const auto tid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(t.ClientId.UniqueThread));
          f.tid = static_cast<long>(tid);
          f.nome = nome_do_fio(tid);
          f.estado = palavra_do_estado(t.ThreadState);
          if (t.ThreadState == StateWait)
            if (const char* m = motivo_da_espera(t.WaitReason)) f.estado += std::string(" (") + m + ")";
          const LONGLONG criado = t.Reserved1[2].QuadPart;
          if (i == 0 || criado < primeiro) {
            primeiro = criado;
            i_primeiro = r.size();
          }
          r.push_back(std::move(f));
        }
        if (!r.empty()) {
          r[i_primeiro].principal = true;
          std::rotate(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(i_primeiro),
                      r.begin() + static_cast<std::ptrdiff_t>(i_primeiro) + 1);
        }
        return r;
      }
      if (!p->NextEntryOffset) return r;
      pos += p->NextEntryOffset;
    }
  }
  return r;
}

void nomear_fio_atual(const std::string& nome) {
  // Windows 10 1607 and later only: looked up at run time, as its reading twin is.
  using Fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const Fn f = [] {
    HMODULE k = ::GetModuleHandleW(L"kernel32.dll");
    return k ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(k, "SetThreadDescription"))) : nullptr;
  }();
  if (f) (void)f(::GetCurrentThread(), win::largo(nome).c_str());
}

}  // namespace plataforma
