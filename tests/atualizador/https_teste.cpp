// The engine's HTTPS against a peer with a certificate of an authority the test makes: refused
// until that authority is trusted, then read.
#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "atualizador/transporte.hpp"
#include "pares/livepix_falso.hpp"

namespace teste_https_atualizador {

namespace fs = std::filesystem;

TEST(AtualizadorHttps, CertificadoConferido) {
  apoio::PastaTemporaria t;
  const auto certs = pares::criar_certificados(t.caminho(), {"localhost"});
  pares::LivePixFalso peer(certs);
  peer.roteiro = [](const pares::Pedido& p) -> std::optional<pares::Resposta> {
    pares::Resposta r;
    if (p.alvo == "/v1/zip/9.0.0") r.corpo = "pacote seguro";
    else r.status = 404;
    return r;
  };
  const atualizador::json cfg = {{"atualizacao_permitir_local", true}};
  const std::string url = "https://localhost:" + std::to_string(peer.porta()) + "/v1/zip/9.0.0";
  try {
    atualizador::baixar_bytes(url, cfg, 1000, 5);
    ADD_FAILURE() << "um certificado desconhecido foi aceito";
  } catch (const atualizador::ErroAtualizacao& e) {
    EXPECT_EQ(e.codigo, "download");
  }
  atualizador::usar_autoridade(certs.ca.string());
  EXPECT_EQ(atualizador::baixar_bytes(url, cfg, 1000, 5), "pacote seguro");
  atualizador::usar_autoridade("");
}

}  // namespace teste_https_atualizador
