// The root certificates the system trusts, for a TLS client built on OpenSSL.
#pragma once
#include <cstddef>

struct ssl_ctx_st;  // OpenSSL's SSL_CTX, kept out of the including files

namespace plataforma {

// Makes `contexto` trust what the system's own TLS trusts: on Linux OpenSSL's default places (the
// system's files), on Windows every certificate of the system's "ROOT" store and nothing else. The
// number of certificates taken from that store (0 on Linux).
std::size_t confiar_nas_raizes_do_sistema(ssl_ctx_st* contexto);

// Makes this process never read an OpenSSL settings file (openssl.cnf in OpenSSL's folder, or the
// file OPENSSL_CONF names), which can load a module into it. On Windows those are no part of the
// system's trust; on Linux the system's settings (its crypto policy) stay, and this does nothing.
// Called first in main: OpenSSL 3.0, even built not to read its settings at start, reads them the
// first time it looks up an identifier it does not know (an unknown extension of a certificate).
void sem_configuracao_do_openssl();

}  // namespace plataforma
