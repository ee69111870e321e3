#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "modulos/protecao/pacote.hpp"
#include "nucleo/arquivos.hpp"

namespace {

namespace fs = std::filesystem;
namespace pr = modulos::protecao;
using json = nlohmann::ordered_json;
using V = std::vector<std::string>;

void escrever_arquivo(const fs::path& p, const std::string& t) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << t;
}

std::string ler(const fs::path& p) { return nucleo::ler_bytes(p); }

const V OITO = {"air", "bubble_column", "cave_air", "fire", "lava", "soul_fire", "void_air", "water"};

TEST(PacoteBlocos, SemListasSoOsOito) {
  apoio::PastaTemporaria prog;
  EXPECT_EQ(pr::todos_os_blocos(prog.caminho()), OITO);
}

TEST(PacoteBlocos, JuntaAsListasFiltraEOrdena) {
  apoio::PastaTemporaria prog;
  escrever_arquivo(prog.caminho() / "blocos_pt_br_1.20.1.json",
           R"({"block.minecraft.stone": "Pedra", "block.minecraft.bedrock": "Rocha", "item.minecraft.x": "X",
               "block.minecraft.": "vazio", "block.minecraft.banner.Grande": "Z", "block.minecraft.end_portal": "P"})");
  escrever_arquivo(prog.caminho() / "blocos_pt_br_26.3.json", R"({"block.minecraft.pale_oak_log": "Tora"})");
  escrever_arquivo(prog.caminho() / "programa" / "blocos_mc.json", R"(["dirt", "minecraft:sand", "Sand", "stone", 5])");
  V esperado = OITO;
  for (const char* s : {"bedrock", "dirt", "end_portal", "pale_oak_log", "stone"}) esperado.push_back(s);
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(pr::todos_os_blocos(prog.caminho()), esperado);

  // A broken first list stops the name lists (the second is not read); blocos_mc.json still is.
  escrever_arquivo(prog.caminho() / "blocos_pt_br_1.20.1.json", "{quebrado");
  V sem_nomes = OITO;
  for (const char* s : {"dirt", "stone"}) sem_nomes.push_back(s);
  std::sort(sem_nomes.begin(), sem_nomes.end());
  EXPECT_EQ(pr::todos_os_blocos(prog.caminho()), sem_nomes);
  // So does a byte-order mark.
  escrever_arquivo(prog.caminho() / "blocos_pt_br_1.20.1.json", "\xEF\xBB\xBF{\"block.minecraft.gold_block\": \"Ouro\"}");
  EXPECT_EQ(pr::todos_os_blocos(prog.caminho()), sem_nomes);

  // The shipped English lists and the registry list are read whatever the Portuguese ones hold; a
  // broken one of them keeps the others.
  escrever_arquivo(prog.caminho() / "blocos_en_us_1.20.1.json", R"({"block.minecraft.barrier": "Barrier"})");
  escrever_arquivo(prog.caminho() / "blocos_en_us_26.3.json", "[quebrado");
  escrever_arquivo(prog.caminho() / "programa" / "blocos_1.20.1.json", R"(["light", "nether_portal"])");
  V com_ingles = sem_nomes;
  for (const char* s : {"barrier", "light", "nether_portal"}) com_ingles.push_back(s);
  std::sort(com_ingles.begin(), com_ingles.end());
  EXPECT_EQ(pr::todos_os_blocos(prog.caminho()), com_ingles);
}

// The pack the running program writes comes from its own folder: there every block of the game is
// in the tags, the unbreakable ones included.
TEST(PacoteBlocos, PastaDoProgramaTemTodosOsBlocos) {
  const fs::path prog = VANTIRO_PASTA_PROGRAMA;
  const auto arquivos = pr::arquivos_pacote(prog);
  auto ids_da_tag = [&](const std::string& nome) {
    std::set<std::string> r;
    for (const auto& [rel, texto] : arquivos)
      if (rel == "data/qzv/tags/block/" + nome + ".json") {
        const json tag = json::parse(texto);
        for (const auto& v : tag["values"]) r.insert(v["id"].get<std::string>());
      }
    return r;
  };
  const auto sem_portal = ids_da_tag("sem_portal");
  const auto trocavel = ids_da_tag("trocavel");
  const json registro = json::parse(ler(fs::path(VANTIRO_FONTES) / "dados/programa/blocos_1.20.1.json"));
  ASSERT_GT(registro.size(), 1000u);
  for (const auto& b : registro) {
    const std::string id = b.get<std::string>();
    const bool portal = id == "end_portal_frame" || id == "end_portal" || id == "end_gateway";
    EXPECT_EQ(sem_portal.count("minecraft:" + id), portal ? 0u : 1u) << id;
    EXPECT_EQ(trocavel.count("minecraft:" + id), portal || id == "bedrock" ? 0u : 1u) << id;
  }
  for (const char* id : {"bedrock", "nether_portal", "barrier", "light", "command_block", "chain_command_block",
                         "repeating_command_block", "structure_block", "jigsaw", "moving_piston", "white_wall_banner"})
    EXPECT_TRUE(sem_portal.count(std::string("minecraft:") + id)) << id;
  // Blocks of the newer game version come from its name list.
  EXPECT_TRUE(sem_portal.count("minecraft:pale_oak_log"));
}

TEST(PacoteFiltros, Normalizacao) {
  json cfg = {{"filtros_relevo", {" STONE ", "#WOOL", "bedrock", "minecraft:end_gateway", "Minecraft:Bedrock", "",
                                  "   ", "oak_stairs[facing=east]", "minecraft:water", "water", 5, "#minecraft:bedrock",
                                  "outro:bedrock"}},
              {"filtros_relevo_extra", {"minecraft:stone", "minecraft:lava"}}};
  EXPECT_EQ(pr::filtros_base(&cfg), (V{"minecraft:stone", "#minecraft:wool", "minecraft:water", "minecraft:5",
                                       "#minecraft:bedrock", "outro:bedrock", "minecraft:lava"}));
  EXPECT_TRUE(pr::filtros_base(nullptr).empty());
  json vazio = {{"filtros_relevo", json::array()}, {"filtros_relevo_extra", nullptr}};
  EXPECT_TRUE(pr::filtros_base(&vazio).empty());
}

TEST(PacoteFiltros, Marca) {
  // The mark of the empty list is the start of SHA-1 of no bytes (openssl sha1 < /dev/null).
  EXPECT_EQ(pr::marca_filtros({}), "da39a3ee5e");
  EXPECT_EQ(pr::marca_filtros({"a", "b"}).size(), 10u);
  EXPECT_NE(pr::marca_filtros({"a", "b"}), pr::marca_filtros({"b", "a"}));
  // "a\nb" as printf 'a\nb' | openssl sha1 gives.
  EXPECT_EQ(pr::marca_filtros({"a", "b"}), "fcd127ffa1");
}

TEST(PacoteArquivos, ArquivosDourados) {
  apoio::PastaTemporaria prog;
  escrever_arquivo(prog.caminho() / "programa" / "blocos_mc.json", R"(["bedrock", "end_portal_frame", "stone"])");
  const auto a = pr::arquivos_pacote(prog.caminho(), {"#minecraft:wool", "minecraft:água"});
  ASSERT_EQ(a.size(), 9u);
  const V caminhos = {"pack.mcmeta",
                      "data/qzv/tags/blocks/trocavel.json",
                      "data/qzv/tags/blocks/protegido.json",
                      "data/qzv/tags/blocks/sem_portal.json",
                      "data/qzv/tags/blocks/relevo.json",
                      "data/qzv/tags/block/trocavel.json",
                      "data/qzv/tags/block/protegido.json",
                      "data/qzv/tags/block/sem_portal.json",
                      "data/qzv/tags/block/relevo.json"};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(a[i].first, caminhos[i]);
  const std::string marca = pr::marca_filtros({"#minecraft:wool", "minecraft:água"});
  EXPECT_EQ(a[0].second,
            R"({"pack": {"pack_format": 15, "supported_formats": [15, 999], "min_format": 15, "max_format": 999, )"
            R"("description": "Vantiro: protege bedrock e portal do End (v3) [r:)" +
                marca + "]\"}}");
  auto tag = [](V ids) {
    std::string r = R"({"replace": false, "values": [)";
    for (std::size_t i = 0; i < ids.size(); ++i)
      r += (i ? ", " : "") + std::string(R"({"id": ")") + ids[i] + R"(", "required": false})";
    return r + "]}";
  };
  auto mc = [](V ids) {
    for (auto& s : ids) s = "minecraft:" + s;
    return ids;
  };
  V troca = {"air", "bubble_column", "cave_air", "fire", "lava", "soul_fire", "stone", "void_air", "water"};
  V sem_portal = {"air", "bedrock", "bubble_column", "cave_air", "fire", "lava", "soul_fire", "stone", "void_air", "water"};
  EXPECT_EQ(a[1].second, tag(mc(troca)));
  EXPECT_EQ(a[2].second, tag(mc({"bedrock", "end_portal_frame", "end_portal", "end_gateway"})));
  EXPECT_EQ(a[3].second, tag(mc(sem_portal)));
  // The relief tag's ids are the filters as given, non-ASCII escaped.
  EXPECT_EQ(a[4].second, tag({"#minecraft:wool", "minecraft:\\u00e1gua"}));
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(a[i].second, a[i + 4].second);

  const auto vazio = pr::arquivos_pacote(prog.caminho());
  EXPECT_EQ(vazio[4].second, R"({"replace": false, "values": []})");
  EXPECT_NE(vazio[0].second.find("[r:da39a3ee5e]"), std::string::npos);
}

struct Mundo {
  apoio::PastaTemporaria t;
  fs::path prog = t.caminho() / "prog";
  fs::path mundo = t.caminho() / "saves" / "Mundo 1";
  Mundo() {
    fs::create_directories(prog);
    escrever_arquivo(mundo / "level.dat", "x");
  }
  fs::path pacote() const { return mundo / "datapacks" / "qzv_protecao"; }
};

TEST(PacoteInstalar, EscreveConfereERepete) {
  Mundo m;
  const V filtros = {"#minecraft:wool"};
  EXPECT_FALSE(pr::instalado_ok(m.mundo, filtros));
  auto r = pr::instalar(m.prog, m.mundo, filtros);
  ASSERT_TRUE(r.first) << r.second;
  EXPECT_EQ(r.second, m.pacote().string());
  const auto a = pr::arquivos_pacote(m.prog, filtros);
  for (const auto& [rel, texto] : a) EXPECT_EQ(ler(m.pacote() / rel), texto) << rel;
  EXPECT_TRUE(pr::instalado_ok(m.mundo, filtros));
  EXPECT_FALSE(pr::instalado_ok(m.mundo));                      // other filters: other mark
  EXPECT_FALSE(pr::instalado_ok(m.mundo, {"minecraft:stone"}));
  // A file of its own in the pack folder stays; a second install gives the same files.
  escrever_arquivo(m.pacote() / "leia.txt", "meu");
  ASSERT_TRUE(pr::instalar(m.prog, m.mundo, filtros).first);
  for (const auto& [rel, texto] : a) EXPECT_EQ(ler(m.pacote() / rel), texto) << rel;
  EXPECT_EQ(ler(m.pacote() / "leia.txt"), "meu");
  EXPECT_FALSE(fs::exists(m.pacote() / "pack.mcmeta.tmp"));
}

TEST(PacoteInstalar, ConfereSoOCabecalho) {
  Mundo m;
  escrever_arquivo(m.pacote() / "pack.mcmeta", "xx (v3) [r:da39a3ee5e]");
  EXPECT_TRUE(pr::instalado_ok(m.mundo));
  escrever_arquivo(m.pacote() / "pack.mcmeta", "xx (v2) [r:da39a3ee5e]");
  EXPECT_FALSE(pr::instalado_ok(m.mundo));
  escrever_arquivo(m.pacote() / "pack.mcmeta", "xx (v3) [r:da39a3ee5e] \xff");
  EXPECT_FALSE(pr::instalado_ok(m.mundo));
}

TEST(PacoteInstalar, SemMundoNaoCriaNada) {
  Mundo m;
  for (fs::path p : {fs::path(), m.t.caminho() / "saves", m.t.caminho() / "nada"}) {
    auto r = pr::instalar(m.prog, p, {});
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, "não achei o mundo (a pasta com level.dat)");
  }
  fs::create_directories(m.t.caminho() / "falso" / "level.dat");
  EXPECT_FALSE(pr::instalar(m.prog, m.t.caminho() / "falso", {}).first);
  EXPECT_FALSE(fs::exists(m.t.caminho() / "saves" / "datapacks"));
  EXPECT_FALSE(fs::exists(m.t.caminho() / "falso" / "datapacks"));
}

TEST(PacoteInstalar, FalhaNoMeioDeixaCabecalhoAusente) {
  Mundo m;
  ASSERT_TRUE(pr::instalar(m.prog, m.mundo, {}).first);
  ASSERT_TRUE(pr::instalado_ok(m.mundo));
  // The fourth tag file cannot be written: three were, and the old header no longer vouches.
  fs::remove(m.pacote() / "data/qzv/tags/blocks/relevo.json");
  fs::create_directories(m.pacote() / "data/qzv/tags/blocks/relevo.json/x");
  auto r = pr::instalar(m.prog, m.mundo, {});
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second.rfind("não consegui gravar o pacote (", 0), 0u) << r.second;
  EXPECT_EQ(r.second.back(), ')');
  EXPECT_FALSE(pr::instalado_ok(m.mundo));
  EXPECT_FALSE(fs::exists(m.pacote() / "pack.mcmeta"));
}

TEST(PacoteInstalar, AtalhoNoLugarDaPastaRecusado) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  Mundo m;
  apoio::PastaTemporaria fora;
  fs::create_directories(m.mundo / "datapacks");
  fs::create_directory_symlink(fora.caminho(), m.pacote());
  auto r = pr::instalar(m.prog, m.mundo, {});
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second.rfind("não consegui gravar o pacote (", 0), 0u);
  EXPECT_TRUE(fs::is_empty(fora.caminho()));
}

TEST(PacoteInstalar, ArquivoNoLugarDaPastaRecusado) {
  Mundo m;
  escrever_arquivo(m.pacote() / "data", "arquivo no lugar da pasta");
  EXPECT_FALSE(pr::instalar(m.prog, m.mundo, {}).first);
}

TEST(PacoteInstalar, MundoSomenteLeitura) {
#ifdef _WIN32
  GTEST_SKIP() << "no Windows, somente leitura numa pasta não impede criar arquivos nela";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root escreve em qualquer pasta";
#endif
  Mundo m;
  fs::permissions(m.mundo, fs::perms::owner_write, fs::perm_options::remove);
  auto r = pr::instalar(m.prog, m.mundo, {});
  fs::permissions(m.mundo, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(r.first);
  EXPECT_NE(r.second.find("PermissionError"), std::string::npos) << r.second;
}

}  // namespace
