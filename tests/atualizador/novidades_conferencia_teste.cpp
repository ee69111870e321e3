// The build's check of the release notes it ships: the repository's file passes and lands in the
// program folder with this version, and each fault of a file stops the build with its reason.
// Linux only: the build's own CMake runs the check, and the Windows tests run under Wine.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "atualizador/atualizador.hpp"
#include "nucleo/versao.hpp"
#include "plataforma/comando.hpp"

namespace teste_novidades_conferencia {

namespace fs = std::filesystem;

// CMake wraps its messages: blanks and line ends collapsed to one blank.
std::string sem_quebras(const std::string& s) {
  std::string r;
  for (char c : s) {
    const bool branco = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (branco && (r.empty() || r.back() == ' ')) continue;
    r += branco ? ' ' : c;
  }
  return r;
}

plataforma::SaidaComando conferir(const fs::path& novidades, const fs::path& versao_hpp) {
  plataforma::PedidoComando p;
  p.args = {VANTIRO_CMAKE, "-DNOVIDADES=" + novidades.string(), "-DVERSAO_HPP=" + versao_hpp.string(), "-P",
            (fs::path(VANTIRO_FONTES) / "cmake" / "conferir_novidades.cmake").string()};
  p.limite_s = 120;
  return plataforma::rodar_comando(p);
}

TEST(AtualizadorNovidades, AsDoRepositorioPassamEVaoParaAPastaDoPrograma) {
  const auto s = conferir(fs::path(VANTIRO_FONTES) / "dados" / "novidades.json",
                          fs::path(VANTIRO_FONTES) / "nucleo" / "versao.hpp");
  EXPECT_EQ(s.codigo, 0) << s.erros;
  const auto lista = atualizador::novidades_locais(VANTIRO_PASTA_PROGRAMA);
  ASSERT_FALSE(lista.empty());
  EXPECT_EQ(lista[0]["versao"], std::string(nucleo::VERSAO_PROGRAMA));
  EXPECT_FALSE(lista[0]["itens"].empty());
}

TEST(AtualizadorNovidades, CadaFalhaParaACompilacao) {
  struct Caso {
    const char* nome;
    std::string texto, motivo;  // motivo empty: passes
  };
  auto entrada = [](const std::string& v) {
    return R"({"versao": ")" + v + R"(", "data": "01/01/2026", "titulo": "t", "itens": ["x"]})";
  };
  const std::vector<Caso> casos = {
      {"em ordem", "[" + entrada("2.0") + "," + entrada("1.10") + "," + entrada("1.9") + "]", ""},
      {"JSON quebrado", "[" + entrada("2.0"), "não é um JSON válido"},
      {"topo objeto", entrada("2.0"), "o topo tem de ser uma lista"},
      {"lista vazia", "[]", "a lista está vazia"},
      {"mais velha primeiro", "[" + entrada("1.9") + "," + entrada("1.10") + "," + entrada("2.0") + "]",
       "a versão 1.10 vem depois da 1.9"},
      {"repetida", "[" + entrada("2.0") + "," + entrada("2.0.0") + "]", "a versão 2.0.0 vem depois da 2.0"},
      {"sem esta versão", "[" + entrada("1.9") + "]", "não tem as novidades da versão 2.0"},
      {"versão fora do formato", "[" + entrada("2.0") + "," + entrada("1.x") + "]", "a versão \"1.x\""},
      {"sem itens", R"([{"versao": "2.0", "data": "", "titulo": "", "itens": []}])", "a versão 2.0 não tem nenhum item"},
      {"item que não é texto", R"([{"versao": "2.0", "data": "", "titulo": "", "itens": [3]}])",
       "o item 0 da versão 2.0 não é um texto"},
      {"sem data", R"([{"versao": "2.0", "titulo": "", "itens": ["x"]}])", "a entrada 0 não tem \"data\" em texto"},
  };
  apoio::PastaTemporaria t;
  const fs::path versao = t.caminho() / "versao.hpp";
  std::ofstream(versao) << "inline constexpr std::string_view VERSAO_PROGRAMA = \"2.0\";\n";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = t.caminho() / "novidades.json";
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << c.texto;
    const auto s = conferir(arquivo, versao);
    EXPECT_EQ(s.codigo == 0, c.motivo.empty()) << s.erros;
    if (!c.motivo.empty()) { EXPECT_NE(sem_quebras(s.erros).find("novidades.json: " + c.motivo), std::string::npos) << s.erros; }
  }
}

}  // namespace teste_novidades_conferencia

#endif  // _WIN32
