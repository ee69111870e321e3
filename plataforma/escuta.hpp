// A listening socket that holds its port alone.
#pragma once
#include <cstdint>

namespace plataforma {

// Called on an open socket before its bind. Linux: the address may be bound again at once after
// an earlier server closed (SO_REUSEADDR). Windows: no other socket may bind the port while this
// one holds it (SO_EXCLUSIVEADDRUSE); there, SO_REUSEADDR would let another program bind the same
// port and take connections meant for us. Failures are ignored (the bind still decides).
void preparar_escuta(std::intptr_t nativo);

}  // namespace plataforma
