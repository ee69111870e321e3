// The chains of calls of this process, for the diary's exception and freeze entries.
//
// On this system only the chain at the point of the call can be read: where a failure was thrown
// is gone once it has been caught, so an entry written by a handler shows the handler's chain.
// Each call is written in the frame form the error reports read:
//   File "vantiro", line 0, in principal::vigia_mc_log +0x1a2b3
// (the module, no source line, the function without its parameters, the offset in the module).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plataforma {

// One call of a chain.
struct Quadro {
  std::string modulo;   // file name of the executable or library; "?" when unknown
  std::string funcao;   // demangled, without parameters or blanks; empty when unknown
  std::uintptr_t deslocamento = 0;  // of the return address inside the module
};

// The frame form of one call.
std::string linha_de_quadro(const Quadro& q);

// One text per call, outermost first, the caller last; `pular` more of the innermost calls are
// left out.
std::vector<std::string> pilha_de_chamadas(std::size_t pular = 0);

// The chain of one thread of this process, innermost call last.
struct PilhaDeFio {
  long tid = 0;
  bool respondeu = false;  // the thread recorded its chain in time
  std::vector<Quadro> quadros;
};
// Asks each listed thread, by a signal of its own, to record the return addresses of its chain
// (inside the handler only the addresses are taken; the names are looked up here afterwards),
// waiting at most `espera` seconds for each. A thread that does not answer in time (it blocks
// the signal, or it is stuck in the system) comes back with `respondeu` false and no calls. The
// calling thread records its own chain directly. At most `profundidade` innermost calls each.
std::vector<PilhaDeFio> pilhas_dos_fios(const std::vector<long>& tids, double espera = 0.1,
                                        std::size_t profundidade = 12);

}  // namespace plataforma
