// The real binary starts from the build's program folder and answers its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  auto status = p.esperar(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << p.saida() << p.erros();
  // The output may still be in the pipe when the exit is seen.
  EXPECT_TRUE(p.esperar_saida("AUTOTESTE-OK " + std::string(nucleo::VERSAO_PROGRAMA) + "\n", 60s)) << p.saida();
  EXPECT_EQ(p.saida().find("FALHOU"), std::string::npos) << p.saida();
}

// Settings that cannot be read and no backup to fall back on: the start fails in Portuguese and
// the exit status says so.
TEST(Programa, ConfigIlegivelSemCopiaSaiComFalha) {
  apoio::PastaTemporaria dados;
  {
    std::ofstream f(dados.caminho() / "config.json", std::ios::binary);
    f << "{\"jogador\": \"Ana\",\n  \"fila_maxima\": 5,,\n}";
  }
  auto o = apoio::opcoes_vantiro(dados.caminho());
  o.ambiente["XDG_RUNTIME_DIR"] = dados.caminho().string();
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  auto status = p.esperar(60s);
  ASSERT_TRUE(status.has_value()) << p.saida();
  EXPECT_EQ(*status, 1) << p.saida() << p.erros();
  EXPECT_TRUE(p.esperar_saida("O config.json está com erro de formato (JSON inválido na linha 2, coluna 20)", 60s))
      << p.saida();
}

