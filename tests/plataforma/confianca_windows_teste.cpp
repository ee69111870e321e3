// What the program's TLS clients trust on Windows: the system's "ROOT" store and nothing else. A
// local HTTPS server's authority put only in that store is trusted by the HTTP client (libcurl)
// and by a context that trusts the system's roots (OpenSSL's, which the LivePix widget channel
// uses); put only where SSL_CERT_FILE and SSL_CERT_DIR name it, it is trusted by neither. And the
// folders the libraries name are where only administrators write.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apoio/confianca_windows.hpp"
#include "apoio/processo.hpp"
#include "pares/livepix_falso.hpp"
#include "pares/servidor_http.hpp"
#include "plataforma/certificados.hpp"
#include "plataforma/http_cliente.hpp"

namespace confianca_windows_teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether a context that trusts the system's roots verifies the server's certificate.
bool contexto_confia(const fs::path& cert_pem) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> c(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!c) return false;
  plataforma::confiar_nas_raizes_do_sistema(c.get());
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new_file(cert_pem.string().c_str(), "rb"), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> x(b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr,
                                                X509_free);
  if (!x) return false;
  X509_STORE_CTX* v = X509_STORE_CTX_new();
  X509_STORE_CTX_init(v, SSL_CTX_get_cert_store(c.get()), x.get(), nullptr);
  const bool ok = X509_verify_cert(v) == 1;
  X509_STORE_CTX_free(v);
  return ok;
}

// An HTTPS request with no authority file, as the program makes them; the status, or the kind of
// transport failure. On a thread of its own: the client keeps each thread's connections and roots.
struct Resultado {
  int status = 0;
  std::optional<plataforma::ErroHttp::Tipo> falha;
  std::string mensagem;
};
Resultado pedir(unsigned short porta) {
  Resultado r;
  std::thread([&] {
    plataforma::PedidoHttp p;
    p.url = "https://localhost:" + std::to_string(porta) + "/widgets/w-1";
    p.conexao_nova = true;
    try {
      r.status = plataforma::http_executar(p).status;
    } catch (const plataforma::ErroHttp& e) {
      r.falha = e.tipo();
      r.mensagem = e.what();
    }
  }).join();
  return r;
}

TEST(ConfiancaWindows, SoAsRaizesDoRepositorioDoSistema) {
  std::string motivo;
  if (!apoio::pode_por_raiz_no_sistema(motivo)) GTEST_SKIP() << motivo;
  apoio::PastaTemporaria t;
  // In the store only: trusted by both clients.
  {
    SCOPED_TRACE("no repositório do sistema");
    const auto certs = pares::criar_certificados(t.caminho() / "sistema", {"localhost"});
    pares::LivePixFalso servidor(certs);
    apoio::RaizDoSistema raiz(certs.ca);
    const Resultado r = pedir(servidor.porta());
    EXPECT_EQ(r.status, 200) << r.mensagem;
    EXPECT_TRUE(contexto_confia(certs.cert));
  }
  // Everywhere else: trusted by neither.
  {
    SCOPED_TRACE("plantada fora do repositório");
    const auto certs = pares::criar_certificados(t.caminho() / "plantada", {"localhost"});
    pares::LivePixFalso servidor(certs);
    apoio::PlantioDeConfianca plantio(t.caminho(), certs.ca, "# sem nada\n");
    plantio.neste_processo();
    const Resultado r = pedir(servidor.porta());
    ASSERT_TRUE(r.falha.has_value()) << "status " << r.status;
    EXPECT_EQ(*r.falha, plataforma::ErroHttp::Tipo::tls) << r.mensagem;
    EXPECT_FALSE(contexto_confia(certs.cert));
    EXPECT_TRUE(servidor.pedidos().empty());
  }
}

// The folders OpenSSL and libcurl name for their settings, roots, engines and modules are all
// inside Program Files, where only administrators write: a build machine's path there ("/home/...")
// would be a folder of whatever drive the program runs from, which any user of the PC may create.
TEST(ConfiancaWindows, PastasQueAsBibliotecasNomeiamSaoDoAdministrador) {
  ASSERT_FALSE(apoio::lugares_do_openssl_e_do_curl().empty());
  for (const auto& fora : apoio::lugares_fora_dos_programas())
    ADD_FAILURE() << "o OpenSSL ou o libcurl nomeia um lugar fora de Program Files: " << fora;
}

}  // namespace confianca_windows_teste
#endif
