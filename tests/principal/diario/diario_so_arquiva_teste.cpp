// Only the normal run that holds the single-instance lock moves the previous diary away.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_resumo.hpp"

using namespace principal;
namespace fs = std::filesystem;

class DiarioSoArquiva : public teste::AmbienteDiario {};

TEST_F(DiarioSoArquiva, OutrosProcessosSoAcrescentam) {
  const std::string anterior = "10:00:00.000    INFO        da execução que ainda roda\n";
  for (bool arquiva : {false, true}) {
    reiniciar_diario_arquivo();
    fs::remove_all(REGISTROS_DIR);
    teste::escrever(LOG_PATH, anterior);
    definir_diario_arquiva(arquiva);
    diario("INFO", "nova");
    std::string agora = apoio::ler_texto(LOG_PATH);
    if (arquiva) {
      EXPECT_TRUE(PREV().havia);
      EXPECT_EQ(agora.find("da execução que ainda roda"), std::string::npos);
      EXPECT_TRUE(fs::exists(REGISTROS_DIR));
    } else {
      // A window process, the self-test or the installer: the running copy's diary stays put.
      EXPECT_FALSE(PREV().havia);
      EXPECT_EQ(agora.rfind(anterior, 0), 0u) << agora;
      EXPECT_NE(agora.find("    INFO        nova\n"), std::string::npos) << agora;
      EXPECT_FALSE(fs::exists(REGISTROS_DIR));
    }
  }
}

TEST_F(DiarioSoArquiva, FechamentoSaoAsUltimasLinhas) {
  diario("INFO", "antes");
  diario_final();
  diario("INFO", "de outra thread enquanto o processo acaba");
  std::string d = apoio::ler_texto(LOG_PATH);
  const std::string fim = "    FIM         == FIM DA SESSÃO == normal (o programa foi fechado)\n";
  ASSERT_GE(d.size(), fim.size());
  EXPECT_EQ(d.substr(d.size() - fim.size()), fim) << d;
  // The entry still reached the ring the panel reads.
  EXPECT_NE(ring_ultimos(1).back().find("de outra thread"), std::string::npos);
}
