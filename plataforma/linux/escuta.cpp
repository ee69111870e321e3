#include "plataforma/escuta.hpp"

#include <sys/socket.h>

namespace plataforma {

void preparar_escuta(std::intptr_t nativo) {
  int um = 1;
  ::setsockopt(static_cast<int>(nativo), SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
}

}  // namespace plataforma
