#include "plataforma/certificados.hpp"

#include <openssl/ssl.h>

namespace plataforma {

std::size_t confiar_nas_raizes_do_sistema(ssl_ctx_st* contexto) {
  SSL_CTX_set_default_verify_paths(contexto);
  return 0;
}

}  // namespace plataforma
