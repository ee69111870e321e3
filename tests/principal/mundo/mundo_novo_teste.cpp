// New worlds: the seed the game makes of a text (table from jshell: tests/fixtures/mundo/
// sementes.jsh), the level file built from the settings, template patching, and the creation in a
// temporary saves folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/relogio.hpp"
#include "principal/mundo/mundo_novo.hpp"
#include "programa/minecraft/nbt.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
namespace nbt = programa::nbt;
using json = nlohmann::ordered_json;

// Text that parses as a signed 64-bit decimal is the seed itself; anything else goes through
// Java's 32-bit string hash. "abc" gives 97*31*31 + 98*31 + 99 = 96354. One past the largest long
// no longer parses and is hashed, while the smallest long still fits. The hash runs over UTF-16
// units, so the emoji counts as two, and digits of other scripts parse as numbers.
TEST(SementeNova, ComoOJogo) {
  const std::vector<std::pair<std::string, std::int64_t>> casos = {
      {"abc", 96354},
      {"4_2", 52967},
      {"12a", 48736},
      {"-", 45},
      {"9223372036854775808", -1773151197},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"Olá 😀", -1925017473},
      {"0x10", 1546855},
      {"1.5", 48568},
      {"+42", 42},
      {"0042", 42},
      {"0", 0},
      {"-42", -42},
      {"١٢", 12},
  };
  for (const auto& [t, v] : casos) EXPECT_EQ(principal::_semente_nova(json{{"mundo_novo_semente", t}}), v) << t;
  // Blanks, tabs and line ends around the text are dropped before parsing; left in, they would
  // make this a hash instead of -42.
  EXPECT_EQ(principal::_semente_nova(json{{"mundo_novo_semente", " \t-42\n "}}), -42);
  // A JSON number is taken as it is, but the number 0 below means no seed, while the text "0" in
  // the table is the real seed 0.
  EXPECT_EQ(principal::_semente_nova(json{{"mundo_novo_semente", 77}}), 77);
  // No seed: random, different each time (64 random bits colliding is not a concern).
  EXPECT_NE(principal::_semente_nova(json{{"mundo_novo_semente", 0}}),
            principal::_semente_nova(json{{"mundo_novo_semente", "   "}}));
}

TEST(NivelDat, EntradasEmOrdemETipos) {
  // Both the keep-inventory switch and an explicit keepInventory rule are set, with opposite
  // values, to show which one wins.
  json cfg = {{"mundo_novo_tipo", "PLANO"}, {"mundo_novo_dificuldade", "Difícil"}, {"mundo_novo_modo", "Criativo"},
              {"mundo_novo_manter_inventario", true}, {"mundo_novo_regras", {{"keepInventory", false}, {"x", 3}}}};
  const nbt::Compound raiz = principal::nivel_dat_novo("Brovanel #1", -5, cfg, 1700000000123);
  // Through the writer and back.
  const nbt::Compound lido = nbt::nbt_ler(nbt::nbt_escrever(raiz));
  ASSERT_EQ(lido, raiz);
  const nbt::Compound& d = lido.em("Data").compound();
  // Fatal on purpose: the loop below indexes the entries, so a short compound must stop the test
  // here.
  ASSERT_EQ(d.size(), 39u);
  const std::vector<std::string> primeiros = {"allowCommands", "BorderCenterX", "BorderCenterZ", "BorderDamagePerBlock"};
  for (std::size_t i = 0; i < primeiros.size(); ++i) EXPECT_EQ(d.entradas()[i].nome, primeiros[i]);
  EXPECT_EQ(d.entradas().back().nome, "WorldGenSettings");
  EXPECT_EQ(d.em("Difficulty").valor.inteiro(), 3);
  EXPECT_EQ(d.em("GameType").valor.inteiro(), 1);
  EXPECT_EQ(d.em("LastPlayed").tipo, nbt::LONG);
  EXPECT_EQ(d.em("LastPlayed").valor.inteiro(), 1700000000123);
  const nbt::Compound& regras = d.em("GameRules").compound();
  // Two entries, not three: the explicit rule replaces the switch's value under the same key
  // instead of adding a duplicate. Rule values are stored as text, so false becomes "false" and 3
  // becomes "3".
  ASSERT_EQ(regras.size(), 2u);
  EXPECT_EQ(regras.entradas()[0].nome, "keepInventory");
  EXPECT_EQ(regras.entradas()[0].tag.valor.texto(), "false");
  EXPECT_EQ(regras.entradas()[1].tag.valor.texto(), "3");
  const nbt::Compound& w = d.em("WorldGenSettings").compound();
  EXPECT_EQ(w.em("seed").valor.inteiro(), -5);
  EXPECT_EQ(w.em("dimensions").compound().em("minecraft:overworld").compound().em("generator").compound().em("type").valor.texto(),
            "minecraft:flat");
  // The flat type changes the overworld alone; the nether keeps its noise generator.
  EXPECT_EQ(w.em("dimensions").compound().em("minecraft:the_nether").compound().em("generator").compound().em("type").valor.texto(),
            "minecraft:noise");
  EXPECT_EQ(d.em("DataPacks").compound().em("Disabled").valor.lista().tipo, nbt::STRING);
  // A leading blank is no flat world; a switch that is no whole number fails the build.
  const nbt::Compound vasto = principal::nivel_dat_novo("x", 1, json{{"mundo_novo_tipo", " plano"}}, 0);
  // "PLANO" matched above, so case is ignored, but blanks are not trimmed: " plano" matches no
  // flat type and ends up with the large biomes settings.
  EXPECT_EQ(vasto.em("Data").compound().em("WorldGenSettings").compound().em("dimensions").compound()
                .em("minecraft:overworld").compound().em("generator").compound().em("settings").valor.texto(),
            "minecraft:large_biomes");
  EXPECT_THROW(principal::nivel_dat_novo("x", 1, json{{"mundo_novo_cheats", "sim"}}, 0), std::invalid_argument);
}

struct Criacao : ::testing::Test {
  // Must stay the first member: saves is built from its path and cfg from saves, and members
  // initialise in declaration order.
  apoio::PastaTemporaria t;
  fs::path saves = t.caminho() / "mc" / "saves";
  json cfg = {{"pasta_saves", saves.string()}, {"mundo_novo_semente", "abc"}};
  // Makes the game folder but not saves, so a test that needs saves creates it itself.
  void SetUp() override { fs::create_directories(t.caminho() / "mc"); }
};

TEST_F(Criacao, NumerosPulamOQueExiste) {
  for (const char* d : {"Brovanel #1", "Brovanel #2", "Brovanel #3"}) fs::create_directories(saves / d);
  // A plain file takes the fourth name. The card counts up to 4 regardless, but creation finds the
  // name in use and moves on to 5, so the card's number is a forecast and r.nome is the final one.
  std::ofstream(saves / "Brovanel #4") << "arquivo";
  EXPECT_EQ(principal::mundo_info(cfg, true)["proximo"], 4);
  const auto r = principal::criar_mundo(cfg);
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(r.nome, "Brovanel #5");
  EXPECT_EQ(r.seed, 96354);
  EXPECT_FALSE(r.modelo);
  const nbt::Compound lido = nbt::nbt_ler(nucleo::ler_bytes(saves / "Brovanel #5" / "level.dat"));
  EXPECT_EQ(lido.em("Data").compound().em("LevelName").valor.texto(), "Brovanel #5");
  // Only level.dat inside.
  EXPECT_EQ(std::distance(fs::directory_iterator(r.pasta), fs::directory_iterator()), 1);
}

// The card is kept 4 s, counted as time passes: the computer's clock set forward an hour does not
// drop it at once, nor set back keep a stale one (the next world's number) for an hour.
TEST_F(Criacao, CartaoGuardadoAtravessaUmAcertoDoRelogio) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  fs::create_directories(saves);
  long long n = 1;
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    // Passing true forces a fresh reading, which starts the 4 s again; the false calls below may
    // answer from the kept card.
    EXPECT_EQ(principal::mundo_info(cfg, true)["proximo"], n);
    // Created behind the card's back, so a kept answer (n) and a fresh one (n + 1) can be told
    // apart.
    fs::create_directories(saves / ("Brovanel #" + std::to_string(n)));
    relogio->acertar_parede(passo);
    relogio->avancar(1.0);
    EXPECT_EQ(principal::mundo_info(cfg, false)["proximo"], n);
    // 1.0 + 3.5 = 4.5 s have now passed, beyond the 4 s, so the folder made above is seen.
    relogio->avancar(3.5);
    EXPECT_EQ(principal::mundo_info(cfg, false)["proximo"], ++n);
  }
}

TEST_F(Criacao, SemPastaDoJogo) {
  // Neither this saves folder nor its parent exists, which is reported as the error code "pasta"
  // rather than being created.
  cfg["pasta_saves"] = (t.caminho() / "nada" / "saves").string();
  EXPECT_EQ(principal::criar_mundo(cfg).erro, "pasta");
}

TEST_F(Criacao, ModeloAjustadoComDatapacksSemAtalhos) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  nbt::Compound d;
  // Each value here differs from what the new world must hold, so a field left unpatched shows up.
  // The folder name "modelo" is found without mundo_modelo being set.
  d.definir("LevelName", nbt::_s("modelo"));
  d.definir("Player", nbt::_c({}));
  d.definir("DayTime", nbt::_l(999));
  d.definir("RandomSeed", nbt::_l(1));
  nbt::Compound w;
  w.definir("seed", nbt::_l(1));
  d.definir("WorldGenSettings", nbt::_c(w));
  nbt::Compound raiz;
  raiz.definir("Data", nbt::_c(d));
  fs::create_directories(saves / "modelo" / "datapacks" / "meu");
  std::ofstream(saves / "modelo" / "level.dat", std::ios::binary) << nbt::nbt_escrever_cru(raiz);
  std::ofstream(saves / "modelo" / "datapacks" / "meu" / "pack.mcmeta") << "{}";
  // The link points at the temporary folder that holds saves itself; a copy that followed it would
  // descend into its own output.
  fs::create_directory_symlink(t.caminho(), saves / "modelo" / "datapacks" / "fora");
  const auto r = principal::criar_mundo(cfg);
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_TRUE(r.modelo);
  EXPECT_EQ(r.nome, "Brovanel #1");
  const nbt::Compound lido = nbt::nbt_ler(nucleo::ler_bytes(r.pasta / "level.dat"));
  const nbt::Compound& ld = lido.em("Data").compound();
  EXPECT_EQ(ld.em("LevelName").valor.texto(), "Brovanel #1");
  EXPECT_FALSE(ld.contem("Player"));
  EXPECT_EQ(ld.em("DayTime").valor.inteiro(), 0);
  // Patching resets DayTime, which the template had, but does not add a Time that it lacked.
  EXPECT_FALSE(ld.contem("Time"));
  EXPECT_EQ(ld.em("WorldGenSettings").compound().em("seed").valor.inteiro(), 96354);
  // Only the seed inside WorldGenSettings is replaced; the old RandomSeed stays as the template
  // had it.
  EXPECT_EQ(ld.em("RandomSeed").valor.inteiro(), 1);
  EXPECT_TRUE(fs::exists(r.pasta / "datapacks" / "meu" / "pack.mcmeta"));
  // symlink_status looks at the link itself, so even a copied link with a missing target would be
  // caught.
  EXPECT_FALSE(fs::exists(fs::symlink_status(r.pasta / "datapacks" / "fora")));
  // A template name that is not one folder name is no template.
  cfg["mundo_modelo"] = "../mc/saves/modelo";
  const auto r2 = principal::criar_mundo(cfg);
  ASSERT_TRUE(r2.ok);
  EXPECT_FALSE(r2.modelo);
}

// A template that cannot be read is an error, not a reason to fall back to a world built from the
// settings. The target folder must be gone afterwards, or the failed try would use up number 1.
TEST_F(Criacao, ModeloQuebradoFalhaSemDeixarPasta) {
  fs::create_directories(saves / "modelo");
  std::ofstream(saves / "modelo" / "level.dat") << "isto não é NBT";
  const auto r = principal::criar_mundo(cfg);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.erro.find("NBT"), std::string::npos) << r.erro;
  EXPECT_FALSE(fs::exists(saves / "Brovanel #1"));
}

}  // namespace
