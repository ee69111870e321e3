// The Windows command line of an argument list, against CPython's subprocess.list2cmdline (the
// fixture and its generator are in tests/fixtures/linha_de_comando).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "plataforma/comando.hpp"

namespace comando_linha_teste {

TEST(LinhaDeComandoWindows, ComoORuntimeDaMicrosoftLeDeVolta) {
  const auto caminho = std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "linha_de_comando" / "casos.json";
  const auto casos = nlohmann::ordered_json::parse(nucleo::ler_bytes(caminho));
  ASSERT_FALSE(casos.empty());
  for (const auto& c : casos) {
    const auto args = c["args"].get<std::vector<std::string>>();
    EXPECT_EQ(plataforma::linha_de_comando_windows(args), c["linha"].get<std::string>()) << c.dump();
  }
}

}  // namespace comando_linha_teste
