#include "programa/minecraft/perfil_minecraft.hpp"
#include "plataforma/ambiente.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "programa/auxiliar.hpp"

namespace {

using namespace programa::perfil_minecraft;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

const std::string CONSULTA =
    "https://api.modrinth.com/v2/project/fabric-api/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%2226.3%22%5D";
const std::string JAR = std::string("PK\x03\x04", 4) + "conteúdo do fabric api";

json arquivo(std::string nome, bool primario, std::string conteudo = JAR) {
  return {{"filename", nome},
          {"url", "https://cdn.modrinth.com/data/P7dR8mSH/" + nome},
          {"primary", primario},
          {"hashes", {{"sha1", "x"}, {"sha512", nucleo::hex(nucleo::sha512(conteudo))}}}};
}

// A fetch that answers the query with `versoes` and every other address with `jar`, recording them.
struct Modrinth {
  json versoes;
  std::string jar = JAR;
  std::vector<std::pair<std::string, std::optional<double>>> pedidos;
  bool falhar = false;
  Baixar baixar() {
    return [this](const std::string& url, std::optional<double> tempo) -> std::string {
      pedidos.emplace_back(url, tempo);
      if (falhar) throw std::runtime_error("sem internet");
      if (url == CONSULTA) return versoes.dump();
      return jar;
    };
  }
};

TEST(FabricApi, GetSoParaOModrinth) {
  for (const char* url : {"https://outro.com/x.jar", "http://cdn.modrinth.com/x.jar", "https://CDN.modrinth.com/x.jar",
                          "https://cdn.modrinth.com.mal.com/x", "https://api.modrinth.com"}) {
    try {
      _get(url, 0.1);
      ADD_FAILURE() << url;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "endereço não permitido");
    }
  }
}

TEST(FabricApi, EscolheALancamentoMaisNovoComNomeSeguro) {
  Modrinth m;
  json longo = std::string(121, 'a') + ".jar";
  m.versoes = json::array({
      {{"version_type", "beta"}, {"files", {arquivo("beta.jar", true)}}},
      {{"version_type", "release"}, {"files", {arquivo("com espaco.jar", true), arquivo("bom.jar", false)}}},
      {{"version_type", "release"}, {"files", {arquivo(longo, true)}}},
      {{"version_type", "release"}, {"files", {arquivo("maiusculo.JAR", true)}}},
      {{"version_type", "release"}, {"files", json::array()}},
      {{"version_type", "release"}, {"files", nullptr}},
      {{"version_type", "release"}, {"files", {arquivo("fabric-api-0.140.0+26.3.jar", false), arquivo("outro.jar", false)}}},
  });
  ArquivoFabric a = versao_fabric_api(m.baixar());
  EXPECT_EQ(a.nome, "fabric-api-0.140.0+26.3.jar");
  EXPECT_EQ(a.url, "https://cdn.modrinth.com/data/P7dR8mSH/fabric-api-0.140.0+26.3.jar");
  ASSERT_EQ(m.pedidos.size(), 1u);
  EXPECT_EQ(m.pedidos[0].first, CONSULTA);
  EXPECT_FALSE(m.pedidos[0].second);

  struct Caso {
    json versoes;
    std::string msg;
  } casos[] = {
      {json::array(), "não achei o Fabric API para o Minecraft 26.3"},
      {json::object(), "a resposta do Modrinth não é uma lista"},
      {json::array({{{"version_type", "release"}, {"files", {{{"filename", "a.jar"}}}}}}), "o arquivo do Fabric API não tem 'url'"},
      {json::array({{{"version_type", "release"}, {"files", {{{"filename", "a.jar"}, {"url", "https://cdn.modrinth.com/a.jar"}}}}}}),
       "o Modrinth não informou o sha512 do Fabric API"},
  };
  for (auto& c : casos) {
    m.versoes = c.versoes;
    try {
      versao_fabric_api(m.baixar());
      ADD_FAILURE() << c.versoes.dump();
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.msg);
    }
  }
}

struct Pasta : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("perfil-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Pasta, GarantirFabricApi) {
  Modrinth m;
  m.versoes = json::array({{{"version_type", "release"}, {"files", {arquivo("fabric-api-1.jar", true)}}}});
  const fs::path mods = dir / "mods";

  // Missing folder: not created.
  auto r = garantir_fabric_api(mods, m.baixar());
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second.rfind("não consegui baixar o Fabric API (", 0) + r.second.find("_error"), std::string::npos) << r.second;
  EXPECT_TRUE(r.second.ends_with("). Baixe pelo seu launcher."));
  EXPECT_FALSE(fs::exists(mods));

  fs::create_directories(mods);
  teste::escrever(mods / "fabric-api-0.jar.tmp", "x");
  teste::escrever(mods / "fabric-api-0.jar.disabled", "x");
  EXPECT_EQ(garantir_fabric_api(mods, m.baixar()), (std::pair<bool, std::string>{true, "Fabric API baixado (fabric-api-1.jar)."}));
  EXPECT_EQ(teste::ler(mods / "fabric-api-1.jar"), JAR);
  EXPECT_EQ(m.pedidos.back().second, 60.0);
  m.pedidos.clear();
  EXPECT_EQ(garantir_fabric_api(mods, m.baixar()), (std::pair<bool, std::string>{true, "o Fabric API já estava na pasta mods."}));
  EXPECT_TRUE(m.pedidos.empty());

  fs::remove(mods / "fabric-api-1.jar");
  for (std::string jar : {std::string("<html>não é jar</html>"), std::string("PK") + "adulterado"}) {
    m.jar = jar;
    EXPECT_EQ(garantir_fabric_api(mods, m.baixar()), (std::pair<bool, std::string>{false, "o Fabric API baixado veio estragado."}));
    EXPECT_FALSE(fs::exists(mods / "fabric-api-1.jar"));
  }
  teste::escrever(mods / "Fabric-API-9.JAR", "x");
  EXPECT_TRUE(garantir_fabric_api(mods, m.baixar()).first);
}

TEST_F(Pasta, PerfilCurseForge) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  Modrinth m;
  m.versoes = json::array({{{"version_type", "release"}, {"files", {arquivo("fabric-api-1.jar", true)}}}});
  teste::escrever(dir / "programa" / "mod_vantiro" / "vantiro-0.1.1.jar", "PK jar do mod");
  const fs::path jar = dir / "programa" / "mod_vantiro" / "vantiro-0.1.1.jar";
  const fs::path destino = dir / "nova" / "pasta" / "Vantiro-Minecraft-26.3.zip";
  const std::string nao_achei = "não achei o mod Vantiro na pasta \"mod_vantiro\" do programa.";

  for (std::optional<fs::path> j : {std::optional<fs::path>(), std::optional<fs::path>(fs::path()),
                                    std::optional<fs::path>(dir), std::optional<fs::path>(dir / "nada.jar")})
    EXPECT_EQ(montar_perfil_curseforge(j, destino, m.baixar()).second, nao_achei);
  EXPECT_TRUE(m.pedidos.empty());

  m.falhar = true;
  EXPECT_EQ(montar_perfil_curseforge(jar, destino, m.baixar()).second,
            "não consegui baixar o Fabric API (internet?): sem internet");
  m.falhar = false;
  m.jar = "<html>";
  EXPECT_EQ(montar_perfil_curseforge(jar, destino, m.baixar()).second, "o Fabric API baixado veio estragado; tente de novo.");
  EXPECT_FALSE(fs::exists(destino.parent_path()));
  m.jar = JAR;

  teste::escrever(fs::path(destino.string() + ".tmp"), "sobra de outra vez");
  EXPECT_EQ(montar_perfil_curseforge(jar, destino, m.baixar()), (std::pair<bool, std::string>{true, destino.string()}));
  EXPECT_FALSE(fs::exists(destino.string() + ".tmp"));

  // What an independent reader finds in it.
  auto r = teste::rodar(teste::python() + " -c \"import zipfile,sys,json; z=zipfile.ZipFile(sys.argv[1]); "
                        "print(json.dumps([[i.filename,i.compress_type,z.read(i).decode('latin-1')] for i in z.infolist()]))\" '" +
                        destino.string() + "'");
  ASSERT_EQ(r.status, 0) << r.saida;
  json entradas = json::parse(r.saida);
  ASSERT_EQ(entradas.size(), 4u);
  EXPECT_EQ(entradas[0][0], "manifest.json");
  EXPECT_EQ(entradas[1][0], "modlist.html");
  EXPECT_EQ(entradas[2][0], "overrides/mods/vantiro-0.1.1.jar");
  EXPECT_EQ(entradas[3][0], "overrides/mods/fabric-api-1.jar");
  for (auto& e : entradas) EXPECT_EQ(e[1], 8);  // deflate
  EXPECT_EQ(entradas[1][2], "<ul><li>Fabric API</li><li>Vantiro</li></ul>");
  EXPECT_EQ(entradas[2][2], "PK jar do mod");
  json man = json::parse(entradas[0][2].get<std::string>());
  EXPECT_EQ(man.dump(),
            R"({"minecraft":{"version":"26.3","modLoaders":[{"id":"fabric-0.20.1","primary":true}]},"manifestType":"minecraftModpack","manifestVersion":1,"name":"Vantiro 26.3","version":"1.0","author":"Vantiro","files":[],"overrides":"overrides"})");
  EXPECT_EQ(entradas[0][2].get<std::string>().substr(0, 15), "{\n \"minecraft\":");

  // A destination that cannot be replaced: the old one stays, no temporary file is left.
  fs::remove(destino);
  fs::create_directories(destino / "dentro");
  auto falha = montar_perfil_curseforge(jar, destino, m.baixar());
  EXPECT_FALSE(falha.first);
  EXPECT_EQ(falha.second, "não consegui gravar o arquivo (há uma pasta no lugar do arquivo)");
  EXPECT_TRUE(fs::is_directory(destino / "dentro"));
  EXPECT_FALSE(fs::exists(destino.string() + ".tmp"));
}

// An environment variable set (nullptr: removed) for a scope.
class Variavel {
 public:
  Variavel(const char* nome, const char* valor) : nome_(nome) {
    antes_ = plataforma::ler_variavel(nome);
    valor ? plataforma::definir_variavel(nome, valor) : plataforma::remover_variavel(nome);
  }
  ~Variavel() { antes_ ? plataforma::definir_variavel(nome_, antes_->c_str()) : plataforma::remover_variavel(nome_); }

 private:
  const char* nome_;
  std::optional<std::string> antes_;
};

TEST_F(Pasta, PastaDownloads) {
  // The home folder: HOME on Linux, USERPROFILE on Windows.
#ifdef _WIN32
  Variavel home("USERPROFILE", dir.string().c_str());
#else
  Variavel home("HOME", dir.c_str());
#endif
  Variavel config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(pasta_downloads(), dir);
  fs::create_directories(dir / "Downloads");
  EXPECT_EQ(pasta_downloads(), dir / "Downloads");
  // The desktop's user-dirs file names another folder: that one, while it exists.
  fs::create_directories(dir / ".config");
  std::ofstream(dir / ".config" / "user-dirs.dirs") << "# gerado pelo xdg-user-dirs-update\n"
                                                      << "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n"
                                                      << "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\n";
  EXPECT_EQ(pasta_downloads(), dir / "Downloads");
  fs::create_directories(dir / "Transferências");
  EXPECT_EQ(pasta_downloads(), dir / "Transferências");
  // XDG_CONFIG_HOME moves the file.
  fs::create_directories(dir / "cfg" / "baixados");
  // Named from the home folder, the form that holds on Windows as well (an absolute value is a
  // Linux path, from "/": the table below).
  std::ofstream(dir / "cfg" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/cfg/baixados\"\n";
  Variavel outra("XDG_CONFIG_HOME", (dir / "cfg").string().c_str());
  EXPECT_EQ(pasta_downloads(), dir / "cfg" / "baixados");
}

TEST(DownloadsXdg, LinhasDoArquivoUserDirs) {
  const fs::path casa = "/home/ana";
  struct Caso {
    std::string texto;
    std::optional<fs::path> pasta;
  };
  const Caso casos[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", casa / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"", casa / "Transferências"},
      {"XDG_DOWNLOAD_DIR=\"/mnt/dados/baixados/\"\n", fs::path("/mnt/dados/baixados")},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/Baixados\"\r\n", casa / "Baixados"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Meus \\\"arquivos\\\" \\$x\"\n", casa / "Meus \"arquivos\" $x"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", casa},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", casa},
      {"XDG_DOWNLOAD_DIR=\"$HOME//a/b\"\n", casa / "a/b"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", casa / "b"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/d\"\nXDG_MUSIC_DIR=\"$HOME/m\"\n", casa / "d"},
      {"", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"$HOME/comentado\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIRS=\"$HOME/outra\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/sem_aspas\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEPATH/x\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"${HOME}/x\"\n", std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(_downloads_xdg(c.texto, casa), c.pasta) << c.texto;
}

}  // namespace
