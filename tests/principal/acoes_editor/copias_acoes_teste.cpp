// Reading the file as lines and blocks, the whole-file writer, the dated copies with their limit,
// the one-step undo of each list, and the edition the editor works on.
#include <gtest/gtest.h>

#include "principal/acoes_editor/blocos_acoes.hpp"
#include "principal/acoes_editor/copias_acoes.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"
#include "principal/acoes_editor/editor_acoes.hpp"
#include "tests/principal/acoes_editor/ambiente_editor.hpp"

namespace {

using J = nlohmann::ordered_json;
using teste::escrever;
using teste::ler;
using V = std::vector<std::string>;

class CopiasAcoes : public teste::AmbienteEditor {};

TEST_F(CopiasAcoes, LinhasDoArquivo) {
  struct Caso {
    std::string bytes;
    V linhas;
    std::string quebra;
    bool bom;
  };
  const std::vector<Caso> casos = {
      {"[A]\n", {"[A]", ""}, "\n", false},
      {"a\r\nb\nc", {"a", "b", "c"}, "\r\n", false},
      {"\xEF\xBB\xBF" "a\rb\r\n", {"a\rb", ""}, "\r\n", true},
      {"a\xFF\xFEz\n", {"a\xEF\xBF\xBD\xEF\xBF\xBDz", ""}, "\n", false},
      {"", {""}, "\n", false},
  };
  for (const auto& c : casos) {
    escrever(java(), c.bytes);
    auto l = principal::_acoes_ler_arquivo();
    EXPECT_EQ(l.linhas, c.linhas) << c.bytes;
    EXPECT_EQ(l.quebra, c.quebra) << c.bytes;
    EXPECT_EQ(l.bom, c.bom) << c.bytes;
  }
  std::filesystem::remove(java());
  auto l = principal::_acoes_ler_arquivo();
  EXPECT_TRUE(l.linhas.empty());
  EXPECT_EQ(l.quebra, "\n");
  std::filesystem::create_directory(java());
  EXPECT_ANY_THROW(principal::_acoes_ler_arquivo());
}

TEST_F(CopiasAcoes, Blocos) {
  auto b = principal::acoes_blocos(
      {"antes", "  # um", "# dois", " [ a | | b |c ] ", "@MOEDAS 2", "@moedas 5", "@segurar_fila 2,5", "@REPETIR Sim",
       "@moedas: 3", "@repetir  sim", "   cmd  ", "# fim", "", "# solto", "", "# x", "", "# y", "[ ]", "[B]", "[]", "# z", ""});
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].ini, 3u);
  EXPECT_EQ(b[0].pre_ini, 1u);
  EXPECT_EQ(b[0].cab, "[ a | | b |c ]");
  EXPECT_EQ(b[0].nomes, (V{"a", "b", "c"}));
  EXPECT_EQ(b[0].banner, (V{"  # um", "# dois"}));
  EXPECT_EQ(b[0].moedas, 5);
  EXPECT_EQ(b[0].segurar, 2.5);
  EXPECT_TRUE(b[0].repetir);
  EXPECT_EQ(b[0].linhas, (V{"@moedas: 3", "@repetir  sim", "cmd"}));
  EXPECT_EQ(b[0].fim, 11u);  // the trailing comments and blanks belong to no block
  // A blank line ends a banner: only "# y" sits above "[ ]", whose one name is empty.
  EXPECT_EQ(b[1].pre_ini, 17u);
  EXPECT_EQ(b[1].nomes, V{""});
  EXPECT_EQ(b[1].fim, 19u);
  EXPECT_EQ(b[2].cab, "[B]");  // "[]" is no header
  EXPECT_EQ(b[2].fim, 21u);
  EXPECT_EQ(b[2].linhas, V{"[]"});
  EXPECT_TRUE(principal::acoes_blocos({""}).empty());
}

TEST_F(CopiasAcoes, Gravar) {
  principal::_acoes_gravar({"a", "b"}, "\r\n", true);
  EXPECT_EQ(ler(java()), "\xEF\xBB\xBF" "a\r\nb\r\n");
  principal::_acoes_gravar({"a", ""}, "\n", false);
  EXPECT_EQ(ler(java()), "a\n");
  principal::_acoes_gravar({}, "\n", false);
  EXPECT_EQ(ler(java()), "\n");
  EXPECT_FALSE(std::filesystem::exists(java().string() + ".bak"));
}

TEST_F(CopiasAcoes, TrintaCopiasPorListaEDesfazer) {
  // A missing list: the folder is made, no copy.
  EXPECT_FALSE(principal::_acoes_backup().has_value());
  EXPECT_TRUE(std::filesystem::is_directory(copias()));
  agora = 1700000000.5;  // 2023-11-14 22:13:20.500 UTC
  escrever(java(), "[A]\n");
  auto primeira = principal::_acoes_backup();
  ASSERT_TRUE(primeira);
  EXPECT_EQ(primeira->filename(), "acoes_presentes-20231114-221320-500.txt");
  EXPECT_EQ(std::filesystem::last_write_time(*primeira), std::filesystem::last_write_time(java()));
  // A second copy in the same millisecond never overwrites the first.
  escrever(java(), "[A2]\n");
  EXPECT_EQ(principal::_acoes_backup()->filename(), "acoes_presentes-20231114-221320-501.txt");
  EXPECT_EQ(ler(*primeira), "[A]\n");
  escrever(bedrock(), "[B]\n");
  principal::CFG().trocar(J{{"minecraft_edicao", "bedrock"}});
  for (int i = 0; i < 3; ++i) {
    passar_ms();
    principal::_acoes_backup();
  }
  principal::CFG().trocar(J::object());
  for (int i = 0; i < 33; ++i) {
    passar_ms();
    principal::_acoes_backup();
  }
  auto java_copias = copias_de("acoes_presentes");
  EXPECT_EQ(java_copias.size(), 30u);
  EXPECT_EQ(std::count_if(java_copias.begin(), java_copias.end(),
                          [](const std::string& n) { return n.find("bedrock") != std::string::npos; }),
            0);
  EXPECT_EQ(copias_de("acoes_presentes_bedrock").size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(*primeira));  // the oldest by name went
}

TEST_F(CopiasAcoes, DesfazerUmPassoPorLista) {
  auto erro_desfazer = [] {
    try {
      principal::acoes_desfazer();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(erro_desfazer(), "não há mudança para desfazer");
  escrever(java(), "[A]\nsay 1\n");
  escrever(bedrock(), "[B]\nsay 1\n");
  passar_ms();
  principal::acoes_editor_salvar(J{{"nomes", {"N1"}}});
  const std::string depois_da_primeira = ler(java());
  passar_ms();
  principal::acoes_editor_salvar(J{{"nomes", {"N2"}}});
  passar_ms();
  principal::_na_edicao("bedrock", [] { return principal::acoes_editor_remover("[B]", J()); });
  EXPECT_EQ(ler(bedrock()), "\n");
  // The Java undo brings back the file from before its last change only, and leaves the
  // Bedrock record alone.
  passar_ms();
  EXPECT_TRUE(principal::acoes_desfazer());
  EXPECT_EQ(ler(java()), depois_da_primeira);
  EXPECT_EQ(erro_desfazer(), "não há mudança para desfazer");
  EXPECT_TRUE(principal::_acoes_desfazer_registro("copia_bedrock").has_value());
  passar_ms();
  principal::_na_edicao("bedrock", [] { return principal::acoes_desfazer(); });
  EXPECT_EQ(ler(bedrock()), "[B]\nsay 1\n");
  // The copy the undo would use was pruned meanwhile: refused, file unchanged.
  passar_ms();
  principal::acoes_editor_salvar(J{{"nomes", {"N3"}}});
  std::filesystem::remove(*principal::_acoes_desfazer_registro("copia"));
  const std::string antes = ler(java());
  EXPECT_EQ(erro_desfazer(), "não há mudança para desfazer");
  EXPECT_EQ(ler(java()), antes);
}

TEST_F(CopiasAcoes, EdicaoDoEditor) {
  escrever(java(), "[J]\n");
  escrever(bedrock(), "[B]\n");
  EXPECT_EQ(principal::acoes_arquivo(), java());
  principal::CFG().trocar(J{{"minecraft_edicao", "BEDROCK"}});
  EXPECT_EQ(principal::acoes_arquivo(), bedrock());
  EXPECT_EQ(principal::acoes_arquivo("Bedrock"), java());
  EXPECT_EQ(principal::_na_edicao("java", [] { return principal::acoes_arquivo(); }), java());
  // The reader of gifts follows the editor's override on its thread, too.
  EXPECT_EQ(principal::_na_edicao("java", [] { return principal::acoes_arquivo(*principal::CFG().ler(), java(), bedrock()); }),
            java());
  EXPECT_EQ(principal::_na_edicao("BEDROCK", [] { return principal::acoes_arquivo(); }), bedrock());
  EXPECT_THROW(principal::_na_edicao("java", []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_TRUE(principal::_acoes_ed_forcar().empty());
  principal::_na_edicao("java", [] {
    principal::_na_edicao("bedrock", [] { EXPECT_EQ(principal::acoes_arquivo(), bedrock()); });
    EXPECT_EQ(principal::acoes_arquivo(), java());
  });
  EXPECT_EQ(principal::_acoes_chave_desfazer(), "copia_bedrock");
}

}  // namespace
