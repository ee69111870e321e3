// The root certificates the system trusts, for a TLS client built on OpenSSL.
#pragma once
#include <cstddef>

struct ssl_ctx_st;  // OpenSSL's SSL_CTX, kept out of the including files

namespace plataforma {

// Makes `contexto` trust what the system's own TLS trusts: OpenSSL's default places (which on
// Windows name no folder that holds anything) and, on Windows, every certificate of the system's
// "ROOT" store. The number of certificates taken from that store (0 on Linux, where the default
// places are the system's).
std::size_t confiar_nas_raizes_do_sistema(ssl_ctx_st* contexto);

}  // namespace plataforma
