#include "plataforma/certificados.hpp"

#include <openssl/ssl.h>

namespace plataforma {

// The system's OpenSSL settings are its administrator's, and apply to the program as to the rest.
void sem_configuracao_do_openssl() {}

std::size_t confiar_nas_raizes_do_sistema(ssl_ctx_st* contexto) {
  SSL_CTX_set_default_verify_paths(contexto);
  return 0;
}

}  // namespace plataforma
