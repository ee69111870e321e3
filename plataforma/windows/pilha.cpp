#include "plataforma/pilha.hpp"

#include <dbghelp.h>
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

std::string hex_endereco(std::uintptr_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string sem_mangling_win(const char* nome) {
  int st = 0;
  char* d = abi::__cxa_demangle(nome, nullptr, nullptr, &st);
  std::string r = (st == 0 && d) ? d : nome;
  std::free(d);
  return r;
}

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

std::string descrever_quadro(void* endereco) {
  // The return address points past the call; one byte back stays inside the calling function.
  const auto pc = reinterpret_cast<std::uintptr_t>(endereco);
  const std::uintptr_t dentro = pc > 0 ? pc - 1 : pc;
  HMODULE mod = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(dentro), &mod) || !mod)
    return hex_endereco(pc);
  std::wstring caminho(MAX_PATH, L'\0');
  const DWORD n = ::GetModuleFileNameW(mod, caminho.data(), static_cast<DWORD>(caminho.size()));
  caminho.resize(n);
  const std::string modulo = n ? win::estreito(std::filesystem::path(caminho).stem().native()) : std::string("?");
  const std::string onde = modulo + "+" + hex_endereco(pc - reinterpret_cast<std::uintptr_t>(mod));
  alignas(SYMBOL_INFO) char buf[sizeof(SYMBOL_INFO) + 512];
  auto* sim = reinterpret_cast<SYMBOL_INFO*>(buf);
  sim->SizeOfStruct = sizeof(SYMBOL_INFO);
  sim->MaxNameLen = 511;
  DWORD64 desloc = 0;
  std::lock_guard lk(trava_simbolos());
  if (simbolos_prontos() && ::SymFromAddr(::GetCurrentProcess(), dentro, &desloc, sim) && sim->NameLen)
    return sem_mangling_win(sim->Name) + " (" + onde + ")";
  return onde;
}

}  // namespace

std::vector<std::string> pilha_de_chamadas(std::size_t pular) {
  void* quadros[62];
  // Frame 0 is this function.
  const USHORT n = ::RtlCaptureStackBackTrace(static_cast<DWORD>(1 + pular), 62, quadros, nullptr);
  std::vector<std::string> r;
  for (int i = static_cast<int>(n) - 1; i >= 0; --i) r.push_back(descrever_quadro(quadros[i]));
  return r;
}

}  // namespace plataforma
