// OpenSSL reads no Windows store by itself: the system's roots are copied into the context's. Its
// default places are left out: on Windows they name files and folders (OpenSSL's own folder, the
// SSL_CERT_FILE and SSL_CERT_DIR variables) that are not the system's trust.
#include "plataforma/certificados.hpp"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace plataforma {

void sem_configuracao_do_openssl() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

std::size_t confiar_nas_raizes_do_sistema(ssl_ctx_st* contexto) {
  X509_STORE* destino = SSL_CTX_get_cert_store(contexto);
  HCERTSTORE loja = ::CertOpenSystemStoreW(0, L"ROOT");
  if (!destino || !loja) {
    if (loja) ::CertCloseStore(loja, 0);
    return 0;
  }
  std::size_t n = 0;
  for (PCCERT_CONTEXT c = ::CertEnumCertificatesInStore(loja, nullptr); c;
       c = ::CertEnumCertificatesInStore(loja, c)) {
    const unsigned char* bytes = c->pbCertEncoded;
    X509* x = d2i_X509(nullptr, &bytes, static_cast<long>(c->cbCertEncoded));
    if (!x) continue;  // one the OpenSSL cannot read is left out, the others still serve
    // A certificate already there (the same root twice in the store) counts once.
    if (X509_STORE_add_cert(destino, x) == 1) ++n;
    X509_free(x);
  }
  ::CertCloseStore(loja, 0);
  ERR_clear_error();  // what a left-out certificate queued is no failure of the next TLS call
  return n;
}

}  // namespace plataforma
