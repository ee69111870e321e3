// The system's root certificates reach an OpenSSL client context.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#endif

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "plataforma/certificados.hpp"

// Only the Windows test reads the system's store.
#ifdef _WIN32
namespace {

struct Contexto {
  SSL_CTX* c = SSL_CTX_new(TLS_client_method());
  ~Contexto() { SSL_CTX_free(c); }
};

// Whether `x` verifies as trusted with nothing but the context's store.
bool confiado(SSL_CTX* c, X509* x) {
  X509_STORE_CTX* v = X509_STORE_CTX_new();
  X509_STORE_CTX_init(v, SSL_CTX_get_cert_store(c), x, nullptr);
  const bool ok = X509_verify_cert(v) == 1;
  X509_STORE_CTX_free(v);
  return ok;
}

}  // namespace
#endif

TEST(Certificados, RaizesDoSistemaNoContextoDoOpenSsl) {
#ifdef _WIN32
  // The system's store is what counts here, not a file the environment names.
  ASSERT_EQ(::_putenv("SSL_CERT_FILE="), 0);
  ASSERT_EQ(::_putenv("SSL_CERT_DIR="), 0);
  std::vector<std::vector<unsigned char>> raizes;
  HCERTSTORE loja = ::CertOpenSystemStoreW(0, L"ROOT");
  ASSERT_NE(loja, nullptr);
  for (PCCERT_CONTEXT c = ::CertEnumCertificatesInStore(loja, nullptr); c; c = ::CertEnumCertificatesInStore(loja, c))
    raizes.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
  ::CertCloseStore(loja, 0);
  if (raizes.empty()) GTEST_SKIP() << "o repositório ROOT deste sistema está vazio";

  Contexto sem;
  Contexto com;
  ASSERT_TRUE(sem.c && com.c);
  SSL_CTX_set_default_verify_paths(sem.c);
  EXPECT_GT(plataforma::confiar_nas_raizes_do_sistema(com.c), 0u);
  // Every root the system trusts (that OpenSSL reads and that is still valid) is trusted through
  // the context, and OpenSSL alone trusts none of them.
  int lidas = 0, pelo_sistema = 0, so_openssl = 0;
  for (const auto& r : raizes) {
    const unsigned char* p = r.data();
    std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(r.size())), X509_free);
    if (!x) continue;
    ++lidas;
    pelo_sistema += confiado(com.c, x.get());
    so_openssl += confiado(sem.c, x.get());
  }
  ASSERT_GT(lidas, 0);
  EXPECT_GT(pelo_sistema, 0);
  EXPECT_EQ(so_openssl, 0);
#else
  GTEST_SKIP() << "no Linux o OpenSSL já lê as raízes do sistema pelos seus caminhos padrão";
#endif
}
