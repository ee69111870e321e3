// The three packs written into a world folder (Drops, Random, protection) against a downloaded
// map's hostile links: one table of layouts over the three writers. Nothing outside the world is
// written or removed, and a pack either installs as real files or is refused with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "modulos/protecao/pacote.hpp"
#include "programa/modos/aleatorio/aleatorio_logica.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
namespace DL = programa::drops_logica;
namespace AL = programa::aleatorio_logica;

void gravar_no_mapa(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// Every entry below `pasta` (links themselves, not followed) with its content.
std::map<std::string, std::string> conteudo_do_mapa(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    const auto nome = e.path().lexically_relative(pasta).generic_string();
    if (e.is_symlink()) r[nome] = "link";
    else if (e.is_regular_file()) r[nome] = apoio::ler_arquivo(e.path());
    else r[nome] = "pasta";
  }
  return r;
}

struct EscritorPacote {
  const char* nome;
  std::string pacote;             // the pack's folder under datapacks
  std::vector<const char*> seus;  // files it writes at the top of its folder
  std::function<std::pair<bool, std::string>(const fs::path& prog, const fs::path& mundo)> instalar;
};

const DL::Catalogo& itens_do_mapa() {
  static const DL::Catalogo c{{{"dirt", {"Dirt", "Terra", "Tierra"}}}};
  return c;
}

std::vector<EscritorPacote> escritores_de_pacote() {
  return {
      {"drops", std::string(DL::PASTA_PACOTE), {"pack.mcmeta", "LEIA-ME.txt"},
       [](const fs::path&, const fs::path& mundo) {
         const auto r = DL::instalar_arquivos(mundo, DL::arquivos_pacote(std::vector<std::string>{"stone"}));
         return std::pair{r.ok, r.texto};
       }},
      {"aleatório", std::string(AL::NOME_PACOTE), {"pack.mcmeta", "LEIA-ME.txt", "mapa_do_sorteio.txt"},
       [](const fs::path&, const fs::path& mundo) {
         AL::FontesPacote f;
         f.blocos = {"dirt", "stone"};
         f.itens = std::vector<std::string>{"dirt"};
         f.naturais = AL::Naturais{};
         f.catalogo = &itens_do_mapa();
         f.mobs = {"zombie"};
         const auto r = AL::instalar_pacote(mundo, std::string("abc123"), true, f);
         return std::pair{r.ok, r.texto};
       }},
      {"proteção", std::string(modulos::protecao::NOME), {"pack.mcmeta"},
       [](const fs::path& prog, const fs::path& mundo) { return modulos::protecao::instalar(prog, mundo, {}); }},
  };
}

struct LinksDoMapa {
  const char* nome;
  // Plants the links in the world `m` (pack folder `p`, whose own top files are `seus`) pointing
  // into `fora`.
  std::function<void(const fs::path& m, const fs::path& p, const fs::path& fora,
                     const std::vector<const char*>& seus)>
      plantar;
  bool instala;  // the pack still installs (the link is replaced) rather than being refused
};

const std::vector<LinksDoMapa> LINKS_DO_MAPA = {
    {"datapacks é link",
     [](auto& m, auto&, auto& fora, auto&) { fs::create_directory_symlink(fora, m / "datapacks"); }, false},
    {"pasta do pacote é link",
     [](auto& m, auto& p, auto& fora, auto&) {
       fs::create_directories(m / "datapacks");
       fs::create_directory_symlink(fora, p);
     },
     false},
    {"subpasta do pacote é link",
     [](auto&, auto& p, auto& fora, auto&) {
       fs::create_directories(p);
       fs::create_directory_symlink(fora, p / "data");
     },
     false},
    {"laço de links no pacote",
     [](auto&, auto& p, auto&, auto&) {
       fs::create_directories(p);
       fs::create_symlink(p / "b", p / "data");
       fs::create_symlink(p / "data", p / "b");
     },
     false},
    {"arquivos do pacote são links",
     [](auto&, auto& p, auto& fora, auto& seus) {
       fs::create_directories(p);
       for (const char* n : seus) fs::create_symlink(fora / "importante.json", p / n);
     },
     true},
};

}  // namespace

TEST(PacotesNoMundo, LinksDoMapaNuncaSaoSeguidos) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  for (const auto& e : escritores_de_pacote()) {
    for (const auto& d : LINKS_DO_MAPA) {
      SCOPED_TRACE(std::string(e.nome) + ": " + d.nome);
      apoio::PastaTemporaria t;
      const fs::path prog = t.caminho() / "prog", mundo = t.caminho() / "saves" / "Mapa",
                     fora = t.caminho() / "fora";
      fs::create_directories(prog);
      gravar_no_mapa(mundo / "level.dat", "x");
      // What a link would reach: JSON files at two depths and a file a read-me could overwrite.
      gravar_no_mapa(fora / "importante.json", "{\"meu\": 1}");
      gravar_no_mapa(fora / "sub" / "tabela.json", "{}");
      gravar_no_mapa(fora / "minecraft" / "loot_tables" / "x.json", "{}");
      const auto antes = conteudo_do_mapa(fora);
      const fs::path pacote = mundo / "datapacks" / e.pacote;
      d.plantar(mundo, pacote, fora, e.seus);

      const auto [ok, texto] = e.instalar(prog, mundo);
      EXPECT_EQ(conteudo_do_mapa(fora), antes) << texto;
      EXPECT_EQ(ok, d.instala) << texto;
      if (ok) {
        for (const auto& [nome, valor] : conteudo_do_mapa(pacote)) EXPECT_NE(valor, "link") << nome;
      } else {
        EXPECT_EQ(texto.rfind("não consegui gravar o pacote (", 0), 0u) << texto;
        EXPECT_NE(texto.find("link"), std::string::npos) << texto;
      }
    }
  }
}

// The Random pack removes its old loot tables before writing new ones: a linked table folder
// once made it delete every JSON file where the link pointed, subfolders too.
TEST(PacotesNoMundo, TabelasAntigasSoDentroDoMundo) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  apoio::PastaTemporaria t;
  const fs::path mundo = t.caminho() / "Mapa", fora = t.caminho() / "fora";
  gravar_no_mapa(mundo / "level.dat", "x");
  gravar_no_mapa(fora / "a.json", "{}");
  gravar_no_mapa(fora / "sub" / "b.json", "{}");
  const fs::path tabelas = mundo / "datapacks" / std::string(AL::NOME_PACOTE) / "data" / "minecraft";
  fs::create_directories(tabelas);
  fs::create_directory_symlink(fora, tabelas / "loot_tables");
  const auto antes = conteudo_do_mapa(fora);
  AL::FontesPacote f;
  f.blocos = {"dirt"};
  f.itens = std::vector<std::string>{"dirt"};
  f.naturais = AL::Naturais{};
  f.catalogo = &itens_do_mapa();
  const auto r = AL::instalar_pacote(mundo, std::string("abc"), false, f);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(conteudo_do_mapa(fora), antes);
  // A link to a file among real tables is removed as a link; its target stays.
  fs::remove(tabelas / "loot_tables");
  gravar_no_mapa(tabelas / "loot_tables" / "velha.json", "{}");
  fs::create_symlink(fora / "a.json", tabelas / "loot_tables" / "ligada.json");
  const auto r2 = AL::instalar_pacote(mundo, std::string("abc"), false, f);
  EXPECT_TRUE(r2.ok) << r2.texto;
  EXPECT_EQ(conteudo_do_mapa(fora), antes);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tabelas / "loot_tables" / "ligada.json")));
}
