// The real binary starts from the build's program folder and answers its command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/processo.hpp"
#include "nucleo/versao.hpp"

using namespace std::chrono_literals;

TEST(Programa, PastaDoProgramaTemOQueAcompanhaOExecutavel) {
  std::filesystem::path pasta = VANTIRO_PASTA_PROGRAMA;
  EXPECT_TRUE(std::filesystem::exists(pasta / "painel.html"));
  for (const char* sub : {"web", "overlay", "janelinha", "celular"})
    EXPECT_TRUE(std::filesystem::is_directory(pasta / "modulos" / sub)) << sub;
}

TEST(Programa, ExecutavelRodaComPastaDeDadosPropria) {
  apoio::PastaTemporaria dados;
  apoio::Processo p(apoio::CAMINHO_VANTIRO, apoio::opcoes_vantiro(dados.caminho(), {"--autoteste"}));
  auto status = p.esperar(30s);
  ASSERT_TRUE(status.has_value());
  // Until the self-test is built the road reports its failure line and status 1. The output may
  // still be in the pipe when the exit is seen.
  EXPECT_TRUE(p.esperar_saida("AUTOTESTE-", 5s)) << p.saida();
}

