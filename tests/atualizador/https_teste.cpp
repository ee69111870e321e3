// The engine's HTTPS against a peer with a certificate made by `openssl req`: refused until its
// authority is trusted, then read.
// Linux only: the stand-in programs and the peer are this system's.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/transporte.hpp"
#include "nucleo/texto.hpp"

namespace teste_https_atualizador {

namespace fs = std::filesystem;

TEST(AtualizadorHttps, CertificadoConferido) {
  apoio::PastaTemporaria t;
  const auto [cert, chave] = apoio_pacote::certificado_localhost(t.caminho());
  apoio::Processo::Opcoes o;
  o.argumentos = {std::string(VANTIRO_FONTES) + "/tests/pares/servico_https/servidor.py", cert.string(),
                  chave.string(), "pacote seguro"};
  apoio::Processo peer("/usr/bin/python3", o);
  ASSERT_TRUE(peer.esperar_saida("\n", std::chrono::seconds(20))) << peer.erros();
  const std::string porta = nucleo::split(peer.saida()).at(1);
  const atualizador::json cfg = {{"atualizacao_permitir_local", true}};
  const std::string url = "https://localhost:" + porta + "/v1/zip/9.0.0";
  try {
    atualizador::baixar_bytes(url, cfg, 1000, 5);
    ADD_FAILURE() << "um certificado desconhecido foi aceito";
  } catch (const atualizador::ErroAtualizacao& e) {
    EXPECT_EQ(e.codigo, "download");
  }
  atualizador::usar_autoridade(cert.string());
  EXPECT_EQ(atualizador::baixar_bytes(url, cfg, 1000, 5), "pacote seguro");
  atualizador::usar_autoridade("");
}

}  // namespace teste_https_atualizador

#endif  // _WIN32
