// Windows: the calling thread's chain from RtlCaptureStackBackTrace; another thread's by
// suspending it, reading its registers and unwinding its stack with the x64 unwind tables (the
// addresses only, while it is stopped: nothing that could wait for a lock it holds); names from
// the symbol helper afterwards.
#include "plataforma/pilha.hpp"

#include <dbghelp.h>

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "plataforma/pilha_nomes.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

constexpr int MAX_ENDERECOS = 62;

// The symbol helper is not safe across threads and is set up once.
std::mutex& trava_simbolos() {
  static std::mutex m;
  return m;
}

bool simbolos_prontos() {
  static const bool ok = [] {
    ::SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS);
    return ::SymInitialize(::GetCurrentProcess(), nullptr, TRUE) != FALSE;
  }();
  return ok;
}

Quadro quadro_de(void* endereco) {
  // The return address points past the call; one byte back stays inside the calling function.
  const auto pc = reinterpret_cast<std::uintptr_t>(endereco);
  const std::uintptr_t dentro = pc > 0 ? pc - 1 : pc;
  Quadro q;
  q.modulo = "?";
  q.deslocamento = pc;
  HMODULE mod = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(dentro), &mod) ||
      !mod)
    return q;
  const std::wstring caminho = win::arquivo_do_modulo(mod);
  if (!caminho.empty()) q.modulo = win::estreito(std::filesystem::path(caminho).filename().native());
  q.deslocamento = pc - reinterpret_cast<std::uintptr_t>(mod);
  alignas(SYMBOL_INFO) char buf[sizeof(SYMBOL_INFO) + 512];
  auto* sim = reinterpret_cast<SYMBOL_INFO*>(buf);
  sim->SizeOfStruct = sizeof(SYMBOL_INFO);
  sim->MaxNameLen = 511;
  DWORD64 desloc = 0;
  std::lock_guard lk(trava_simbolos());
  if (simbolos_prontos() && ::SymFromAddr(::GetCurrentProcess(), dentro, &desloc, sim) && sim->NameLen)
    q.funcao = pilha_nomes::nome_sem_parametros(pilha_nomes::sem_mangling(sim->Name));
  return q;
}

// Walks a stopped thread's stack from its registers: at most `max` return addresses, innermost
// first. Leaf functions (no unwind entry) return through the address at the top of the stack.
// A stack word can be read: committed, readable memory (a system call, no lock of ours).
bool legivel(DWORD64 endereco) {
  MEMORY_BASIC_INFORMATION m{};
  if (!::VirtualQuery(reinterpret_cast<const void*>(endereco), &m, sizeof m)) return false;
  const DWORD leitura = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE;
  return m.State == MEM_COMMIT && (m.Protect & leitura) && !(m.Protect & PAGE_GUARD) &&
         endereco + 8 <= reinterpret_cast<DWORD64>(m.BaseAddress) + m.RegionSize;
}

int desenrolar(CONTEXT ctx, void** enderecos, int max) {
  int n = 0;
  while (n < max && ctx.Rip) {
    enderecos[n++] = reinterpret_cast<void*>(ctx.Rip);
    const DWORD64 antes = ctx.Rsp;
    DWORD64 base = 0;
    PRUNTIME_FUNCTION f = ::RtlLookupFunctionEntry(ctx.Rip, &base, nullptr);
    if (!f) {
      if (!legivel(ctx.Rsp)) break;
      ctx.Rip = *reinterpret_cast<const DWORD64*>(ctx.Rsp);
      ctx.Rsp += 8;
    } else {
      void* dados = nullptr;
      DWORD64 quadro = 0;
      ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, ctx.Rip, f, &ctx, &dados, &quadro, nullptr);
    }
    // A stack only grows toward lower addresses: a walk that goes back has lost its way.
    if (ctx.Rsp <= antes) break;
  }
  return n;
}

std::vector<Quadro> ultimos_quadros(void* const* enderecos, int n, int de, std::size_t profundidade) {
  std::vector<Quadro> r;
  if (n <= de) return r;
  const int ate = std::min<int>(n, de + static_cast<int>(profundidade));
  for (int i = ate - 1; i >= de; --i) r.push_back(quadro_de(enderecos[i]));
  return r;
}

}  // namespace

std::vector<std::string> pilha_de_chamadas(std::size_t pular) {
  void* quadros[MAX_ENDERECOS];
  // Frame 0 is this function.
  const USHORT n = ::RtlCaptureStackBackTrace(static_cast<DWORD>(1 + pular), MAX_ENDERECOS, quadros, nullptr);
  std::vector<std::string> r;
  for (int i = static_cast<int>(n) - 1; i >= 0; --i) r.push_back(linha_de_quadro(quadro_de(quadros[i])));
  return r;
}

// `espera` bounds nothing here: a suspended thread is read at once, whatever it was doing.
std::vector<PilhaDeFio> pilhas_dos_fios(const std::vector<long>& tids, double /*espera*/, std::size_t profundidade) {
  const long eu = static_cast<long>(::GetCurrentThreadId());
  std::vector<PilhaDeFio> r;
  for (long tid : tids) {
    PilhaDeFio p;
    p.tid = tid;
    void* enderecos[MAX_ENDERECOS];
    if (tid == eu) {
      const USHORT k = ::RtlCaptureStackBackTrace(1, MAX_ENDERECOS, enderecos, nullptr);
      p.quadros = ultimos_quadros(enderecos, k, 0, profundidade);
      p.respondeu = true;
    } else {
      win::Alca h(::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                               static_cast<DWORD>(tid)));
      if (h && ::SuspendThread(h.get()) != static_cast<DWORD>(-1)) {
        CONTEXT ctx{};
        ctx.ContextFlags = CONTEXT_FULL;
        int k = 0;
        const bool leu = ::GetThreadContext(h.get(), &ctx) != FALSE;
        if (leu) k = desenrolar(ctx, enderecos, MAX_ENDERECOS);
        ::ResumeThread(h.get());
        if (leu) {
          p.quadros = ultimos_quadros(enderecos, k, 0, profundidade);
          p.respondeu = true;
        }
      }
    }
    r.push_back(std::move(p));
  }
  return r;
}

}  // namespace plataforma
