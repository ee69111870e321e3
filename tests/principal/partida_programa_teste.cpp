// The real program: the self-test line and the single-instance lock between two copies.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "pares/servidor_http.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A path that cannot be opened gives an empty string rather than an exception, so a missing file
// shows up as a failed comparison.
std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ProgramaReal, AutotesteOkEArquivoDeSaida) {
  apoio::PastaTemporaria dados;
  auto o = apoio::opcoes_vantiro(dados.caminho(), {"--autoteste"});
  auto saida = dados.caminho() / "autoteste.txt";
  o.ambiente["QZV_AUTOTESTE_SAIDA"] = saida.string();
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  auto st = p.esperar(60s);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(*st, 0) << p.saida() << p.erros();
  EXPECT_NE(p.saida().find("AUTOTESTE-OK 1.50.2\n"), std::string::npos) << p.saida();
  // Standard output is only searched for the line, but the file must hold exactly that line and
  // nothing else.
  EXPECT_EQ(ler(saida), "AUTOTESTE-OK 1.50.2\n");
  // The user's settings are neither read nor written.
  EXPECT_FALSE(fs::exists(dados.caminho() / "config.json"));
}

TEST(ProgramaReal, AutotesteSemArquivoDoProgramaFalha) {
  // A copy of the program folder without the panel page.
  apoio::PastaTemporaria copia, dados;
  fs::path origem = fs::path(apoio::CAMINHO_VANTIRO).parent_path();
  fs::copy(origem, copia.caminho(), fs::copy_options::recursive);
  // Only the copy loses the page, so the build's own folder stays whole for the other tests.
  fs::remove(copia.caminho() / "painel.html");
  auto o = apoio::opcoes_vantiro(dados.caminho(), {"--autoteste"});
  // The executable must be the one in the copy: started from its original place, it would have the
  // page beside it.
  apoio::Processo p((copia.caminho() / fs::path(apoio::CAMINHO_VANTIRO).filename()).string(), o);
  auto st = p.esperar(60s);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(*st, 1);
  EXPECT_NE(p.saida().find("AUTOTESTE-FALHOU: painel.html não encontrado\n"), std::string::npos)
      << p.saida();
}

TEST(ProgramaReal, SegundaCopiaAvisaESai) {
  apoio::PastaTemporaria dados1, dados2;
  // Both copies get this same free port as their lock, which keeps the test apart from other
  // programs already listening on the machine.
  std::string porta = std::to_string(pares::porta_livre());
  auto o1 = apoio::opcoes_vantiro(dados1.caminho());
  o1.ambiente["QZV_PORTA_TRAVA"] = porta;
  o1.ambiente["TF_EVENTS"] = "1";
  o1.ambiente["LUMASTREX_SEM_NAVEGADOR"] = "1";
  o1.ambiente["XDG_RUNTIME_DIR"] = dados1.caminho().string();
  apoio::Processo primeira(apoio::CAMINHO_VANTIRO, o1);
  // The second copy starts only after the first has printed this line; started together, either of
  // them could be the one that finds the lock taken.
  ASSERT_TRUE(primeira.esperar_saida("Registro de tudo", 60s)) << primeira.saida() << primeira.erros();

  auto o2 = apoio::opcoes_vantiro(dados2.caminho());
  // Taking over the whole environment keeps the lock port equal in both. The data folder is then
  // set again, because the copied one is the first program's, and the config.json check below
  // needs a folder of its own.
  o2.ambiente = o1.ambiente;
  o2.ambiente["QZV_PASTA_DADOS"] = dados2.caminho().string();
  apoio::Processo segunda(apoio::CAMINHO_VANTIRO, o2);
  auto st = segunda.esperar(60s);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(*st, 0);
  EXPECT_NE(segunda.saida().find("*** JÁ TEM OUTRO programa do lumastrex aberto neste computador."),
            std::string::npos)
      << segunda.saida();
  // It stopped before reading its settings: no config.json was written in its data folder.
  EXPECT_FALSE(fs::exists(dados2.caminho() / "config.json"));
  // A wait of zero only asks whether the process has ended; no value means it has not.
  EXPECT_FALSE(primeira.esperar(0ms).has_value());  // the first copy still runs
}

}  // namespace
