#include "plataforma/pilha.hpp"
#include "plataforma/pilha_nomes.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace plataforma {

namespace {

using pilha_nomes::nome_sem_parametros;
using pilha_nomes::sem_mangling;

// ---- names of the program's own functions: the executable exports none of them, so its symbol
// table is read once from the file (only the functions' addresses and where their names are; a
// name is read from the file when a call is named)

struct SimboloProprio {
  std::uint64_t valor = 0, tamanho = 0, nome = 0;
};

struct SimbolosProprios {
  bool ok = false;
  bool fixo = false;  // an executable at a fixed address (ET_EXEC): addresses are not offsets
  std::uint64_t strtab = 0, strtab_tam = 0;
  std::vector<SimboloProprio> s;  // by address
};

template <class T>
bool ler_em(std::ifstream& f, std::uint64_t pos, T& v) {
  f.seekg(static_cast<std::streamoff>(pos));
  f.read(reinterpret_cast<char*>(&v), sizeof v);
  return static_cast<bool>(f);
}

const SimbolosProprios& simbolos_proprios() {
  static const SimbolosProprios t = [] {
    SimbolosProprios r;
    std::ifstream f("/proc/self/exe", std::ios::binary);
    ElfW(Ehdr) eh{};
    if (!f || !ler_em(f, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(ElfW(Shdr)) || eh.e_shnum > 4096)
      return r;
    r.fixo = eh.e_type == ET_EXEC;
    std::vector<ElfW(Shdr)> secoes(eh.e_shnum);
    for (std::size_t i = 0; i < secoes.size(); ++i)
      if (!ler_em(f, eh.e_shoff + i * sizeof(ElfW(Shdr)), secoes[i])) return r;
    for (const auto& sec : secoes) {
      if (sec.sh_type != SHT_SYMTAB || sec.sh_entsize != sizeof(ElfW(Sym)) || sec.sh_link >= secoes.size()) continue;
      const std::uint64_t n = sec.sh_size / sizeof(ElfW(Sym));
      if (n > (1u << 22)) return r;
      r.strtab = secoes[sec.sh_link].sh_offset;
      r.strtab_tam = secoes[sec.sh_link].sh_size;
      std::vector<ElfW(Sym)> todos(n);
      f.seekg(static_cast<std::streamoff>(sec.sh_offset));
      f.read(reinterpret_cast<char*>(todos.data()), static_cast<std::streamsize>(n * sizeof(ElfW(Sym))));
      if (!f) return r;
      for (const auto& y : todos)
        if (ELF64_ST_TYPE(y.st_info) == STT_FUNC && y.st_size > 0 && y.st_value != 0 && y.st_name < r.strtab_tam)
          r.s.push_back({y.st_value, y.st_size, y.st_name});
      std::sort(r.s.begin(), r.s.end(), [](const auto& a, const auto& b) { return a.valor < b.valor; });
      r.ok = !r.s.empty();
      break;
    }
    return r;
  }();
  return t;
}

// The mangled name of the program's own function at `endereco` (an offset in the executable, or
// the address itself for one at a fixed address); empty when none holds it.
std::string nome_proprio(std::uintptr_t endereco) {
  const SimbolosProprios& t = simbolos_proprios();
  if (!t.ok) return {};
  auto it = std::upper_bound(t.s.begin(), t.s.end(), static_cast<std::uint64_t>(endereco),
                             [](std::uint64_t v, const SimboloProprio& y) { return v < y.valor; });
  if (it == t.s.begin()) return {};
  --it;
  if (endereco >= it->valor + it->tamanho) return {};
  std::ifstream f("/proc/self/exe", std::ios::binary);
  f.seekg(static_cast<std::streamoff>(t.strtab + it->nome));
  std::string nome;
  for (char c; nome.size() < 1024 && f.get(c) && c != '\0';) nome += c;
  return nome;
}

// The module is the running executable itself (not a library).
bool eh_o_executavel(const Dl_info& info) {
  static const void* base = [] {
    Dl_info i{};
    void* extra = nullptr;
    return dladdr1(reinterpret_cast<void*>(&simbolos_proprios), &i, &extra, RTLD_DL_SYMENT) ? i.dli_fbase : nullptr;
  }();
  return base && info.dli_fbase == base;
}

Quadro quadro_de(void* endereco) {
  // The return address points past the call; one byte back stays inside the calling function.
  auto pc = reinterpret_cast<std::uintptr_t>(endereco);
  void* dentro = reinterpret_cast<void*>(pc > 0 ? pc - 1 : pc);
  Quadro q;
  q.modulo = "?";
  q.deslocamento = pc;
  Dl_info info{};
  void* extra = nullptr;
  if (!dladdr1(dentro, &info, &extra, RTLD_DL_SYMENT)) return q;
  const auto* sim = static_cast<const ElfW(Sym)*>(extra);
  if (info.dli_fname && *info.dli_fname) q.modulo = std::filesystem::path(info.dli_fname).filename().string();
  q.deslocamento = pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // The nearest exported name is only this function's when the address lies inside it.
  auto ini = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
  bool dentro_do_simbolo = info.dli_sname && sim && ini <= pc - 1 &&
                           (sim->st_size == 0 ? pc - 1 == ini : pc - 1 < ini + sim->st_size);
  if (dentro_do_simbolo) {
    q.funcao = nome_sem_parametros(sem_mangling(info.dli_sname));
  } else if (eh_o_executavel(info)) {
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    const std::string n = nome_proprio(simbolos_proprios().fixo ? pc - 1 : pc - 1 - base);
    if (!n.empty()) q.funcao = nome_sem_parametros(sem_mangling(n.c_str()));
  }
  return q;
}

// ---- every thread's chain: a signal asks each thread to note its own return addresses

constexpr int MAX_ENDERECOS = 64;
constexpr std::size_t MAX_VAGAS = 512;

// One thread's answer. Static storage that is never freed, so a handler that runs late (a thread
// that had the signal blocked and unblocks it minutes afterwards) still writes into valid memory;
// it writes only while its round is the current one.
struct Vaga {
  std::atomic<long> tid{0};
  std::atomic<unsigned> rodada{0};
  std::atomic<bool> pronto{false};
  std::atomic<int> n{0};
  void* enderecos[MAX_ENDERECOS];
};
Vaga VAGAS[MAX_VAGAS];
std::atomic<std::size_t> N_VAGAS{0};
std::atomic<unsigned> RODADA{0};

long meu_tid() { return static_cast<long>(::syscall(SYS_gettid)); }

// Only async-signal-safe work here: the thread id, atomics, and backtrace(), whose library is
// loaded beforehand (its first call may allocate).
void ao_sinal_de_pilha(int, siginfo_t*, void*) {
  const int salvo = errno;
  const long eu = meu_tid();
  const unsigned r = RODADA.load();
  const std::size_t n = N_VAGAS.load();
  for (std::size_t i = 0; i < n; ++i) {
    Vaga& v = VAGAS[i];
    if (v.tid.load() != eu || v.rodada.load() != r || v.pronto.load()) continue;
    v.n.store(::backtrace(v.enderecos, MAX_ENDERECOS));
    v.pronto.store(true, std::memory_order_release);
    break;
  }
  errno = salvo;
}

int sinal_de_pilha() {
  static const int s = [] {
    const int n = SIGRTMIN + 7;
    void* aquecer[2];
    ::backtrace(aquecer, 2);
    struct sigaction sa {};
    sa.sa_sigaction = ao_sinal_de_pilha;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(n, &sa, nullptr);
    return n;
  }();
  return s;
}

std::mutex& trava_das_pilhas() {
  static std::mutex m;
  return m;
}

std::vector<Quadro> ultimos_quadros(void* const* enderecos, int n, int de, std::size_t profundidade) {
  std::vector<Quadro> r;
  if (n <= de) return r;
  // Innermost first in the buffer: keep `profundidade` of them, then turn them outermost first.
  int ate = std::min<int>(n, de + static_cast<int>(profundidade));
  for (int i = ate - 1; i >= de; --i) r.push_back(quadro_de(enderecos[i]));
  return r;
}

}  // namespace

std::vector<std::string> pilha_de_chamadas(std::size_t pular) {
  void* quadros[64];
  int n = ::backtrace(quadros, 64);
  std::vector<std::string> r;
  // Frame 0 is this function.
  for (int i = n - 1; i >= static_cast<int>(1 + pular); --i) r.push_back(linha_de_quadro(quadro_de(quadros[i])));
  return r;
}

std::vector<PilhaDeFio> pilhas_dos_fios(const std::vector<long>& tids, double espera, std::size_t profundidade) {
  std::lock_guard lk(trava_das_pilhas());
  const int sinal = sinal_de_pilha();
  const long eu = meu_tid();
  const std::size_t n = std::min(tids.size(), MAX_VAGAS);
  const unsigned rodada = RODADA.fetch_add(1) + 1;
  for (std::size_t i = 0; i < n; ++i) {
    VAGAS[i].pronto.store(false);
    VAGAS[i].n.store(0);
    VAGAS[i].tid.store(tids[i]);
    VAGAS[i].rodada.store(rodada);
  }
  N_VAGAS.store(n);
  std::vector<PilhaDeFio> r;
  for (std::size_t i = 0; i < tids.size(); ++i) {
    PilhaDeFio p;
    p.tid = tids[i];
    if (tids[i] == eu) {
      void* proprios[MAX_ENDERECOS];
      int k = ::backtrace(proprios, MAX_ENDERECOS);
      p.quadros = ultimos_quadros(proprios, k, 1, profundidade);
      p.respondeu = true;
    } else if (i < n && ::syscall(SYS_tgkill, static_cast<long>(::getpid()), tids[i], sinal) == 0) {
      const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(espera);
      while (!VAGAS[i].pronto.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < fim)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (VAGAS[i].pronto.load(std::memory_order_acquire)) {
        p.respondeu = true;
        // Frames 0 and 1 are the handler and the system's return-from-signal step.
        p.quadros = ultimos_quadros(VAGAS[i].enderecos, VAGAS[i].n.load(), 2, profundidade);
      }
    }
    r.push_back(std::move(p));
  }
  // Late answers of this round are no longer read; the next round's number turns them away.
  RODADA.fetch_add(1);
  return r;
}

}  // namespace plataforma
