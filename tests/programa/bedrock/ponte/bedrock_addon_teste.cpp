// The carried add-on: the four files of addon/Vantiro_BP/ as the build zips them (deflated, dated
// 2026-01-01 00:00:00, mode 0644, no comment; the same bytes from every build), the manifest and
// the version the bridge expects, and the check the self-test runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "programa/auxiliar.hpp"
#include "programa/bedrock/ponte/bedrock.hpp"
#include "programa/bedrock/ponte/bedrock_addon.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "apoio/wine.hpp"

namespace teste_bedrock_addon {

namespace fs = std::filesystem;
namespace ba = programa::bedrock_addon;
using json = nlohmann::ordered_json;

// Python reads the saved file from outside the program, so the test is skipped under Wine before
// anything is run.
TEST(BedrockAddon, PacoteComoAsOutrasFerramentasOLeem) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  EXPECT_EQ(ba::conferir(), "");
  apoio::PastaTemporaria pasta;
  const fs::path arquivo = ba::salvar(pasta.caminho() / ba::NOME);
  // The file on disk must equal the carried bytes, so that what Python reports about the file also
  // holds for ba::dados().
  EXPECT_EQ(nucleo::ler_bytes(arquivo), ba::dados());
  // Python's zipfile as a second reader of every entry's header.
  const auto r = teste::rodar(
      teste::python() + " -c \"import zipfile,json,sys; z=zipfile.ZipFile(sys.argv[1]); "
      "print(json.dumps({'comentario': z.comment.decode(), 'entradas': [[i.filename, i.compress_type, list(i.date_time), "
      "oct(i.external_attr >> 16), i.create_system] for i in z.infolist()], 'bom': z.testzip() is None}))\" '" +
      arquivo.string() + "'");
  // Stops here on failure, because the output is parsed as JSON next and an error text would not
  // parse.
  ASSERT_EQ(r.status, 0) << r.saida;
  const json j = json::parse(r.saida);
  EXPECT_EQ(j["comentario"], "");
  EXPECT_EQ(j["bom"], true);
  const json data = {2026, 1, 1, 0, 0, 0};
  // Per entry: method 8 is deflate, the octal number is a regular file with mode 0644 taken from
  // the upper half of external_attr, and 3 marks Unix as the creating system. The list is compared
  // in order, and the next test picks entries by these positions.
  EXPECT_EQ(j["entradas"], (json{{"Vantiro_BP/manifest.json", 8, data, "0o100644", 3},
                                 {"Vantiro_BP/pack_icon.png", 8, data, "0o100644", 3},
                                 {"Vantiro_BP/scripts/main.js", 8, data, "0o100644", 3},
                                 {"Vantiro_BP/scripts/protocolo.js", 8, data, "0o100644", 3}}));
}

TEST(BedrockAddon, ManifestoEVersaoEsperada) {
  programa::ZipLido z;
  const std::string bytes = ba::dados();
  ASSERT_TRUE(z.abrir(bytes));
  const auto e = z.entradas();
  // Entries are taken by position: 0 is the manifest, 1 the icon and 3 protocolo.js.
  const json m = json::parse(z.ler(e[0]));
  EXPECT_EQ(m["format_version"], 2);
  EXPECT_EQ(m["header"]["uuid"], "481b54d1-dcd7-4b8f-97c1-03e018881b10");
  // Kept as three numbers in the manifest; joined with dots below, 0, 4, 0 becomes "0.4.0" for the
  // comparison with the bridge's constant.
  EXPECT_EQ(m["header"]["version"], (json{0, 4, 0}));
  EXPECT_EQ(m["header"]["min_engine_version"], (json{1, 21, 90}));
  EXPECT_EQ(m["modules"][0]["uuid"], "68c9a668-0f5c-4390-9750-1993e5cd1488");
  EXPECT_EQ(m["modules"][0]["entry"], "scripts/main.js");
  EXPECT_EQ(m["dependencies"], (json{{{"module_name", "@minecraft/server"}, {"version", "2.0.0"}}}));
  // One version everywhere: the pack, its script and what the bridge expects.
  EXPECT_EQ(m["header"]["version"][0].dump() + "." + m["header"]["version"][1].dump() + "." +
                m["header"]["version"][2].dump(),
            programa::bedrock::VERSAO_ADDON);
  // A plain text search, so the script must keep this exact spacing and double quotes around the
  // version.
  EXPECT_NE(z.ler(e[3]).find(std::string("VERSAO_ADDON = \"") + programa::bedrock::VERSAO_ADDON + "\""),
            std::string::npos);
  const std::string png = z.ler(e[1]);
  // Byte 25 is the last one read below, so at least 26 bytes are needed.
  ASSERT_GE(png.size(), 26u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Width and height are big-endian 32-bit numbers at offsets 16 and 20. The explicit length 8 is
  // needed because the literal starts with a NUL, which would otherwise end the string at once.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x80\0\0\0\x80", 8));  // 128 x 128
  EXPECT_EQ(png[24], 8);   // bits per channel
  EXPECT_EQ(png[25], 6);   // RGBA
}

#ifdef VANTIRO_GERADOR_ADDON
// Runs the generator twice on the same sources with different output names, so a time or an output
// path written into the result would make the two files differ.
TEST(BedrockAddon, DuasCompilacoesOsMesmosBytes) {
  apoio::PastaTemporaria pasta;
  const std::string fonte = std::string(VANTIRO_FONTES) + "/addon/Vantiro_BP";
  for (const char* nome : {"a.cpp", "b.cpp"}) {
    const auto r = teste::rodar(std::string("'") + VANTIRO_GERADOR_ADDON + "' '" + fonte + "' '" +
                                (pasta.caminho() / nome).string() + "'");
    ASSERT_EQ(r.status, 0) << r.saida;
  }
  const std::string a = nucleo::ler_bytes(pasta.caminho() / "a.cpp");
  EXPECT_EQ(a, nucleo::ler_bytes(pasta.caminho() / "b.cpp"));
  // The carried copy is what the generator makes of the sources.
  std::string b64;
  // Collects the base64 from the generated source: each piece is a literal indented by four
  // spaces, and i + 5 skips the spaces and the opening quote. For a line holding "QUJD" with i =
  // 0, the closing quote is at 9 and the piece is the 4 characters from 5.
  for (std::size_t i = a.find("    \""); i != std::string::npos; i = a.find("    \"", i + 1)) {
    const auto fim = a.find('"', i + 5);
    b64 += a.substr(i + 5, fim - i - 5);
  }
  // Fails when the package built into the program no longer matches the add-on's sources.
  EXPECT_EQ(nucleo::base64_decodificar(b64), ba::dados());
}
#endif

TEST(BedrockAddon, PacotesQueOAutotesteRecusa) {
  const auto zip = [](std::vector<std::pair<std::string, std::string>> entradas) {
    programa::ZipNovo z;
    for (auto& [n, c] : entradas) z.adicionar(n, c);
    return z.fechar();
  };
  const std::vector<std::pair<std::string, std::string>> quatro = {{"Vantiro_BP/manifest.json", "{}"},
                                                                   {"Vantiro_BP/pack_icon.png", "png"},
                                                                   {"Vantiro_BP/scripts/main.js", "m"},
                                                                   {"Vantiro_BP/scripts/protocolo.js", "p"}};
  // The unchanged set passes even with dummy contents, so each refusal below comes from its one
  // alteration.
  EXPECT_EQ(ba::conferir(zip(quatro)), "");
  auto tres = quatro;
  tres.pop_back();
  auto fora = quatro;
  // Still four entries, so the count passes and the missing path is what gets reported.
  fora[2].first = "scripts/main.js";
  auto vazio = quatro;
  // An empty file is refused with the same words as an absent one.
  vazio[1].second = "";
  const std::pair<std::string, std::string> casos[] = {
      {"não é zip", "o pacote do Bedrock não é um ZIP"},
      {zip(tres), "o pacote do Bedrock não tem os 4 arquivos do add-on"},
      {zip(fora), "o pacote do Bedrock não tem Vantiro_BP/scripts/main.js"},
      {zip(vazio), "o pacote do Bedrock não tem Vantiro_BP/pack_icon.png"},
  };
  for (const auto& [bytes, motivo] : casos) EXPECT_EQ(ba::conferir(bytes), motivo);
}

}  // namespace teste_bedrock_addon
