// The chain of calls that leads to the caller, for the diary's exception entries.
//
// On this system only the chain at the point of the call can be read: where a failure was thrown
// is gone once it has been caught, so an entry written by a handler shows the handler's chain.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace plataforma {

// One text per call, outermost first, the caller last; `pular` more of the innermost calls are
// left out. A call without a known name shows its file and offset ("vantiro+0x1a2b3").
std::vector<std::string> pilha_de_chamadas(std::size_t pular = 0);

}  // namespace plataforma
