#include <gtest/gtest.h>

#include <fstream>

#include "apoio/processo.hpp"
#include "atualizador/atualizador.hpp"
#include "atualizador/base.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "plataforma/ambiente.hpp"
#include "apoio/wine.hpp"

namespace teste_base_atualizador {

namespace fs = std::filesystem;
using atualizador::json;

json casos() { return nucleo::ler_json(apoio::ler_arquivo(fs::path(VANTIRO_TESTES_FIXTURES) / "atualizador/casos.json")); }

TEST(AtualizadorVersoes, LeituraEOrdemComoAsTabelas) {
  const json c = casos();
  for (const auto& k : c["versao_tupla"]) {
    if (k.contains("erro")) {
      try {
        atualizador::versao_tupla(k["v"]);
        ADD_FAILURE() << k.dump();
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), k["erro"].get<std::string>()) << k.dump();
      }
    } else {
      const auto t = atualizador::versao_tupla(k["v"]);
      EXPECT_EQ(json(std::vector<int>(t.begin(), t.end())), k["tupla"]) << k.dump();
    }
  }
  for (const auto& k : c["versao_maior"])
    EXPECT_EQ(atualizador::versao_maior(k["nova"], k["atual"]), k["maior"].get<bool>()) << k.dump();
  // Either side unreadable fails, whatever the other is.
  EXPECT_THROW(atualizador::versao_maior("x", "1.0"), std::invalid_argument);
  EXPECT_THROW(atualizador::versao_maior("1.0", "x"), std::invalid_argument);
}

TEST(AtualizadorVersoes, LimpezaDeTextoComoATabela) {
  const json c = casos();
  for (const auto& k : c["txt"])
    EXPECT_EQ(atualizador::_txt(k["v"], k["n"].get<std::size_t>()), k["r"].get<std::string>()) << k.dump();
}

TEST(AtualizadorPastas, TrabalhoNaPastaDeDadosSemCriarNada) {
  apoio::PastaTemporaria t;
  plataforma::definir_variavel("QZV_PASTA_DADOS", t.caminho().string());
  EXPECT_EQ(atualizador::pasta_atualizacao(), t.caminho() / "_atualizacao");
  EXPECT_EQ(atualizador::_pasta_backups("/qualquer"), t.caminho() / "_atualizacao" / "historico");
  EXPECT_FALSE(fs::exists(t.caminho() / "_atualizacao"));
  plataforma::remover_variavel("QZV_PASTA_DADOS");
}

TEST(AtualizadorPastas, RemocaoTiraSomenteLinksEPassaPorSomenteLeitura) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria t;
  const fs::path fora = t.caminho() / "fora", arvore = t.caminho() / "arvore";
  fs::create_directories(fora);
  std::ofstream(fora / "guardado.txt") << "fica";
  fs::create_directories(arvore / "sub" / "trancada");
  std::ofstream(arvore / "sub" / "trancada" / "x.txt") << "x";
  std::ofstream(arvore / "ro.txt") << "ro";
  fs::permissions(arvore / "ro.txt", fs::perms::owner_read);
  fs::permissions(arvore / "sub" / "trancada", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(fora, arvore / "link_pasta");
  fs::create_symlink(fora / "guardado.txt", arvore / "link_arquivo");
  atualizador::_rmtree(arvore);
  EXPECT_FALSE(fs::exists(arvore));
  EXPECT_EQ(apoio::ler_arquivo(fora / "guardado.txt"), "fica");
  // A file path and a missing path are left alone, without a word.
  atualizador::_rmtree(fora / "guardado.txt");
  atualizador::_rmtree(t.caminho() / "nao_ha");
  EXPECT_TRUE(fs::exists(fora / "guardado.txt"));
  // A link given as the tree itself is not followed either.
  fs::create_directory_symlink(fora, t.caminho() / "link");
  atualizador::_rmtree(t.caminho() / "link");
  EXPECT_TRUE(fs::exists(fora / "guardado.txt"));
}

TEST(AtualizadorNovidades, HistoricoComoATabela) {
  apoio::PastaTemporaria t;
  const json c = casos();
  for (const auto& k : c["novidades"]) {
    const std::size_t limite = k.value("limite", 20);
    nucleo::escrever_atomico(t.caminho() / "novidades.json", nucleo::dumps(k["arquivo"]));
    EXPECT_EQ(atualizador::novidades_locais(t.caminho(), limite), k["r"]) << k["arquivo"].dump();
  }
  // A byte-order mark in front is read as the same file; a broken or missing file is no history.
  nucleo::escrever_atomico(t.caminho() / "novidades.json", "\xEF\xBB\xBF[{\"versao\": \"1.0\"}]");
  EXPECT_EQ(atualizador::novidades_locais(t.caminho()).size(), 1u);
  nucleo::escrever_atomico(t.caminho() / "novidades.json", "[{\"versao\": ");
  EXPECT_EQ(atualizador::novidades_locais(t.caminho()), json::array());
  fs::remove(t.caminho() / "novidades.json");
  EXPECT_EQ(atualizador::novidades_locais(t.caminho()), json::array());
}

}  // namespace teste_base_atualizador
