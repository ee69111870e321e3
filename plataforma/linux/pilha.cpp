#include "plataforma/pilha.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace plataforma {

namespace {

std::string sem_mangling(const char* nome) {
  int st = 0;
  char* d = abi::__cxa_demangle(nome, nullptr, nullptr, &st);
  std::string r = (st == 0 && d) ? d : nome;
  std::free(d);
  return r;
}

std::string hex(std::uintptr_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string descrever(void* endereco) {
  // The return address points past the call; one byte back stays inside the calling function.
  auto pc = reinterpret_cast<std::uintptr_t>(endereco);
  void* dentro = reinterpret_cast<void*>(pc > 0 ? pc - 1 : pc);
  Dl_info info{};
  void* extra = nullptr;
  if (!dladdr1(dentro, &info, &extra, RTLD_DL_SYMENT)) return hex(pc);
  const auto* sim = static_cast<const ElfW(Sym)*>(extra);
  std::string modulo =
      info.dli_fname && *info.dli_fname ? std::filesystem::path(info.dli_fname).filename().string()
                                        : std::string("?");
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // The nearest exported name is only this function's when the address lies inside it.
  auto ini = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
  bool dentro_do_simbolo = info.dli_sname && sim && ini <= pc - 1 &&
                           (sim->st_size == 0 ? pc - 1 == ini : pc - 1 < ini + sim->st_size);
  if (dentro_do_simbolo)
    return sem_mangling(info.dli_sname) + " (" + modulo + "+" + hex(pc - base) + ")";
  return modulo + "+" + hex(pc - base);
}

}  // namespace

std::vector<std::string> pilha_de_chamadas(std::size_t pular) {
  void* quadros[64];
  int n = ::backtrace(quadros, 64);
  std::vector<std::string> r;
  // Frame 0 is this function.
  for (int i = n - 1; i >= static_cast<int>(1 + pular); --i) r.push_back(descrever(quadros[i]));
  return r;
}

}  // namespace plataforma
