/*
 * Runs the self-test with replaceable checks and compares its exit code, the line it prints and
 * the copy of that line it writes to the file named by QZV_AUTOTESTE_SAIDA. The tests start from a
 * set of checks that all pass, replace single entries or remove a file, and run the result through
 * the fixture on temporary folders. The variable belongs to the whole process, so the fixture sets
 * it before each test and removes it afterwards.
 */
#include "principal/partida/autoteste.hpp"
#include "plataforma/ambiente.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"
#include "apoio/captura.hpp"

namespace {

// A whole program: every piece sound.
principal::PecasAutoteste sas() {
  // The catalogue and add-on checks keep their defaults here, and the run must still end OK.
  principal::PecasAutoteste p;
  p.dicionario = [](const nlohmann::ordered_json& cfg) {
    EXPECT_EQ(cfg["jogador"], "AutoTeste");
    // The count must be high enough: 500 passes, while 99 with the same true flag is reported as
    // an incomplete dictionary.
    return std::pair<std::size_t, bool>{500, true};
  };
  p.pedra = [](const nlohmann::ordered_json&) { return std::optional<std::string>("stone"); };
  p.modulos = [](const nlohmann::ordered_json&, const std::filesystem::path&,
                 const std::filesystem::path&) {
    return std::vector<principal::ItemModulo>{{"overlays", true, ""}, {"atualizacao", true, ""}};
  };
  p.estado_painel = [] {};
  p.tradutor = [](const std::string& linha, const std::string& nick) {
    return programa::bedrock::traduzir(linha, nick).at(0).linha;
  };
  return p;
}

struct Autoteste : testing::Test {
  // Declared before saida, whose initializer already needs the path of dados.
  apoio::PastaTemporaria base, dados;
  std::filesystem::path saida = dados.caminho() / "resultado.txt";
  void SetUp() override {
    std::ofstream(base.caminho() / "painel.html") << "<html></html>";
    plataforma::definir_variavel("QZV_AUTOTESTE_SAIDA", saida.string());
  }
  void TearDown() override { plataforma::remover_variavel("QZV_AUTOTESTE_SAIDA"); }
  std::pair<int, std::string> rodar(const principal::PecasAutoteste& p) {
    // Capturing starts before the call, so the returned text holds what this run printed; a test
    // may call rodar several times.
    apoio::capturar_saida();
    int r = principal::autoteste(base.caminho(), dados.caminho(), p);
    return {r, apoio::saida_capturada()};
  }
};

TEST_F(Autoteste, CopiaSaDizOk) {
  auto [r, out] = rodar(sas());
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, "AUTOTESTE-OK 1.50.2\n");
  EXPECT_EQ(apoio::ler_arquivo(saida), "AUTOTESTE-OK 1.50.2\n");
}

TEST_F(Autoteste, ProblemasListadosEmOrdem) {
  // estragar spoils a passing set, the base folder or both; linha is the expected result without
  // its final newline.
  struct Caso {
    std::function<void(principal::PecasAutoteste&, const std::filesystem::path& base)> estragar;
    std::string linha;
  };
  std::vector<Caso> casos = {
      {[](auto& p, auto& b) {
         std::filesystem::remove(b / "painel.html");
         p.modulos = [](auto&, auto&, auto&) {
           return std::vector<principal::ItemModulo>{{"overlays", true, ""}};
         };
       },
       "AUTOTESTE-FALHOU: painel.html não encontrado | módulo de atualização não carregou"},
      {[](auto& p, auto&) {
         p.modulos = [](auto&, auto&, auto&) {
           // A failed atualizacao counts twice: once with its own error, and again as the update
           // module that did not load.
           return std::vector<principal::ItemModulo>{{"chat", false, "KeyError: 'x'"},
                                                     {"atualizacao", false, "ValueError: y"},
                                                     {"overlays", true, ""}};
         };
       },
       "AUTOTESTE-FALHOU: módulo chat: KeyError: 'x' | módulo atualizacao: ValueError: y | "
       "módulo de atualização não carregou"},
      {[](auto& p, auto&) {
         p.dicionario = [](auto&) { return std::pair<std::size_t, bool>{99, true}; };
         p.pedra = [](auto&) { return std::optional<std::string>(); };
       },
       "AUTOTESTE-FALHOU: dicionário de blocos incompleto | o comentário 'pedra' não virou stone"},
      // A failure stops the later checks and becomes the last problem.
      {[](auto& p, auto& b) {
         // The page is missing too, yet the expected line does not name it: the dictionary check
         // throws before the page is looked for.
         std::filesystem::remove(b / "painel.html");
         p.dicionario = [](auto&) -> std::pair<std::size_t, bool> {
           throw std::runtime_error("lista ilegível");
         };
       },
       "AUTOTESTE-FALHOU: lista ilegível"},
      {[](auto& p, auto&) { p.estado_painel = [] { throw std::logic_error("aba"); }; },
       "AUTOTESTE-FALHOU: aba"},
      {[](auto& p, auto&) {
         p.catalogos = [] { return std::vector<std::string>{"blocos_mc.json vazio ou ausente"}; };
       },
       "AUTOTESTE-FALHOU: blocos_mc.json vazio ou ausente"},
      // A translator that leaves Java lines as they are (the editor's hook without one).
      {[](auto& p, auto&) { p.tradutor = [](const std::string& l, const std::string&) { return l; }; },
       "AUTOTESTE-FALHOU: o tradutor do Bedrock fez de 'give @p diamond' 'give @p diamond'"},
      {[](auto& p, auto&) {
         p.addon_bedrock = [] { return std::string("o pacote do Bedrock não tem os 4 arquivos do add-on"); };
       },
       "AUTOTESTE-FALHOU: o pacote do Bedrock não tem os 4 arquivos do add-on"},
  };
  for (auto& c : casos) {
    // Earlier cases delete the page, so it is written again before each one; otherwise its absence
    // would add a problem to later lines.
    std::ofstream(base.caminho() / "painel.html") << "x";
    auto p = sas();
    c.estragar(p, base.caminho());
    auto [r, out] = rodar(p);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out, c.linha + "\n");
    // The same file serves every case, so equality also shows that each run replaces the previous
    // text.
    EXPECT_EQ(apoio::ler_arquivo(saida), c.linha + "\n");
  }
}

TEST_F(Autoteste, ModuloDeAtualizacaoSempreCobrado) {
  auto p = sas();
  // The one listed module loaded well, but a list without atualizacao still fails.
  p.modulos = [](auto&, auto&, auto&) { return std::vector<principal::ItemModulo>{{"bedrock", true, ""}}; };
  EXPECT_EQ(rodar(p).second, "AUTOTESTE-FALHOU: módulo de atualização não carregou\n");
  p.modulos = [](auto&, auto&, auto&) {
    return std::vector<principal::ItemModulo>{{"bedrock", true, ""}, {"atualizacao", true, ""}};
  };
  EXPECT_EQ(rodar(p).second, "AUTOTESTE-OK 1.50.2\n");
}

TEST_F(Autoteste, ArquivoDeSaidaOpcional) {
  // A name made only of spaces counts as no file at all.
  plataforma::definir_variavel("QZV_AUTOTESTE_SAIDA", "   ");
  EXPECT_EQ(rodar(sas()).first, 0);
  EXPECT_FALSE(std::filesystem::exists(saida));
  // The parent folder does not exist, so nothing can be written there; the exit code still follows
  // the checks alone, 0 here and 1 once the page is gone.
  plataforma::definir_variavel("QZV_AUTOTESTE_SAIDA", (dados.caminho() / "nao" / "existe.txt").string());
  EXPECT_EQ(rodar(sas()).first, 0);
  std::filesystem::remove(base.caminho() / "painel.html");
  EXPECT_EQ(rodar(sas()).first, 1);
}

TEST(AutotesteConfig, CopiaDoPadraoComJogadorDeTeste) {
  auto cfg = principal::config_autoteste();
  EXPECT_EQ(cfg["jogador"], "AutoTeste");
  // More than ten keys shows that the defaults came along, not just the player's name.
  EXPECT_GT(cfg.size(), 10u);
}

}  // namespace
