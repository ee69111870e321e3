#include "plataforma/escuta.hpp"

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

void preparar_escuta(std::intptr_t nativo) {
  BOOL um = TRUE;
  ::setsockopt(static_cast<SOCKET>(nativo), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&um),
               sizeof um);
}

}  // namespace plataforma
