// The Drops logic: normaliser, stacks, item catalogue, request reading, commands, probe, pack and
// its installation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "programa/auxiliar.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/semelhanca.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace {

namespace fs = std::filesystem;
namespace DL = programa::drops_logica;
using nucleo::json;

// Shared loader for the JSON fixtures under drops/; arquivos_da_fixture goes through it too, so
// both use one folder layout and one parser.
json fixture_drops(const std::string& nome) { return nucleo::ler_json(teste::ler(teste::fixture("drops/" + nome))); }

TEST(DropsNorm, TabelaEOraculoPython) {
  // Accents go first, then case, then whatever is not a-z or 0-9 becomes a blank; runs of blanks
  // shrink to one and the ends are trimmed. A letter that no accent removal turns into ASCII is
  // lost: "straße" splits into "stra e", "Æther" keeps "ther", and full-width digits leave nothing
  // at all.
  const std::pair<const char*, const char*> casos[] = {
      {"Maçã Dourada!", "maca dourada"}, {"Pérola do Ender", "perola do ender"},
      {"minecraft:diamond_sword", "minecraft diamond sword"}, {"  OURO  ", "ouro"}, {"ÑANDÚ", "nandu"},
      {"carvão", "carvao"}, {"kkk OURO???", "kkk ouro"}, {"straße", "stra e"}, {"Æther", "ther"}, {"x²", "x"},
      {"１２", ""}, {"Ωμέγα", ""}, {"---", ""}, {"", ""}, {"İstanbul", "istanbul"}};
  for (const auto& [e, r] : casos) EXPECT_EQ(DL::norm(e), r) << e;
  // tirar_acento alone keeps the case and keeps letters that have no accent to lose, so ß passes
  // through it and is only dropped by norm.
  EXPECT_EQ(DL::tirar_acento("ÑANDÚ"), "NANDU");
  EXPECT_EQ(DL::tirar_acento("straße"), "straße");

  // Each fixture row holds three texts: the input, the expected norm result and the expected
  // tirar_acento result.
  const json f = fixture_drops("norm.json");
  std::size_t n = 0;
  for (const auto& c : f["casos"]) {
    const std::string e = c[0].get<std::string>();
    ASSERT_EQ(DL::norm(e), c[1].get<std::string>()) << nucleo::repr_texto(e);
    ASSERT_EQ(DL::tirar_acento(e), c[2].get<std::string>()) << nucleo::repr_texto(e);
    ++n;
  }
  // An empty or cut fixture would let the loop pass without checking anything; the floor on the
  // count catches that. The same guard follows the stack table below.
  EXPECT_GT(n, 3000u);
}

TEST(DropsPilhas, TamanhosESeparacao) {
  // Every 1.20.1 item has the stack of the game's item data (the generator's table beside it).
  const json dados = nucleo::ler_json(teste::ler(fs::path(VANTIRO_FONTES) / "dados/geradores/pilhas_1.20.1.json"));
  std::size_t itens = 0;
  // The table is keyed by stack size written as text, with the list of ids under each size, hence
  // the stoi on the key.
  for (const auto& [tamanho, ids] : dados.items())
    for (const auto& id : ids) {
      EXPECT_EQ(DL::max_pilha(id.get<std::string>()), std::stoi(tamanho)) << id;
      ++itens;
    }
  EXPECT_GT(itens, 1200u);
  // The items the game stacks apart from what their names suggest.
  const std::pair<const char*, int> casos[] = {
      {"minecart", 1}, {"shulker_box", 1}, {"red_shulker_box", 1}, {"decorated_pot", 1},
      {"flower_banner_pattern", 1}, {"piglin_banner_pattern", 1}, {"bucket", 16}, {"water_bucket", 1},
      {"tipped_arrow", 64}, {"recovery_compass", 64}, {"angler_pottery_sherd", 64},
      {"netherite_upgrade_smithing_template", 64}, {"ender_pearl", 16}, {"oak_hanging_sign", 16},
      {"diamond", 64}, {"name_tag", 64}, {"bedrock", 64}, {"turtle_helmet", 1}, {"music_disc_cat", 1},
      // Ids of newer versions go by their names.
      {"mace", 1}, {"pale_oak_boat", 1}, {"blue_egg", 16}, {"pale_oak_hanging_sign", 16},
      {"globe_banner_pattern", 1}, {"wind_charge", 64}, {"minecraft:water_bucket", 1}, {"minecraft:bucket", 64}};
  // The "minecraft:" prefix is not taken off: "bucket" gives 16, but "minecraft:bucket" misses
  // that entry and gets the default 64, while "minecraft:water_bucket" still comes out as 1.
  // Callers need the bare id for a right answer.
  for (const auto& [id, n] : casos) EXPECT_EQ(DL::max_pilha(id), n) << id;

  using V = std::vector<int>;
  // Full stacks come first and the remainder last: 100 = 64 + 36.
  EXPECT_EQ(DL::pilhas("diamond", 100), (V{64, 36}));
  EXPECT_EQ(DL::pilhas("diamond", 64), (V{64}));
  // Zero and negative amounts count as one item, so a request never yields an empty list unless
  // the stack limit itself is 0.
  EXPECT_EQ(DL::pilhas("diamond", 0), (V{1}));
  EXPECT_EQ(DL::pilhas("diamond", -5), (V{1}));
  EXPECT_EQ(DL::pilhas("ender_pearl", 40), (V{16, 16, 8}));
  EXPECT_EQ(DL::pilhas("potion", 5), (V{1, 1, 1, 1, 1}));
  // 10000 diamonds would need 157 stacks, but the default limit is 64 stacks, so 4096 items
  // remain. The parentheses matter: V(64, 64) is sixty-four elements of value 64, while V{64, 64}
  // would be two.
  EXPECT_EQ(DL::pilhas("diamond", 10000), V(64, 64));
  // The third argument limits the number of stacks, not of items; what does not fit is dropped
  // without an error.
  EXPECT_EQ(DL::pilhas("diamond", 100, 1), (V{64}));
  EXPECT_EQ(DL::pilhas("diamond", 100, 0), V{});
}

// A small catalogue in the shipped shape: the ids of the aliases the rows use, names that collide
// with aliases of other ids, and the tie of two equally close names.
DL::Catalogo::Registros registros_pequenos() {
  // The names stand in the order English, Portuguese, Spanish, and the record order is kept by the
  // catalogue. The last three records have a single name on purpose, to test a missing language. A
  // new record changes the count of 17 checked in IndiceEAchar.
  return {
      {"diamond", {"Diamond", "Diamante", "Diamante"}},
      {"gold_ingot", {"Gold Ingot", "Barra de Ouro", "Lingote de oro"}},
      {"apple", {"Apple", "Maçã", "Manzana"}},
      {"golden_apple", {"Golden Apple", "Maçã Dourada", "Manzana dorada"}},
      {"ender_pearl", {"Ender Pearl", "Pérola do Ender", "Perla de Ender"}},
      {"water_bucket", {"Water Bucket", "Balde de Água", "Cubo de agua"}},
      {"iron_pickaxe", {"Iron Pickaxe", "Picareta de Ferro", "Pico de hierro"}},
      // "Pedra" is the alias of stone; this record names something else with it, and keeps it.
      {"dirt", {"Dirt", "Pedra", "Tierra"}},
      {"stone", {"Stone", "Rocha", "Piedra"}},
      {"tnt", {"TNT", "TNT", "Dinamita"}},
      {"bedrock", {"Bedrock", "Rocha-matriz", "Piedra base"}},
      {"pig_spawn_egg", {"Pig Spawn Egg", "Ovo de porco", "Huevo de cerdo"}},
      {"diamond_sword", {"Diamond Sword", "Espada de Diamante", "Espada de diamante"}},
      {"sword", {"Sword", "Espada", "Espada"}},
      {"abc_1", {"abcdefgh"}},
      {"abc_2", {"abcdefgi"}},
      {"curto", {"Curto"}},
  };
}

TEST(DropsCatalogo, IndiceEAchar) {
  const DL::Catalogo cat(registros_pequenos());
  ASSERT_EQ(cat.itens().size(), 17u);
  EXPECT_EQ(cat.itens()[0].first, "diamond");
  EXPECT_EQ(cat.por_nome().at("pedra"), "dirt");          // a name beats the alias of another id
  EXPECT_EQ(cat.por_nome().at("diamond sword"), "diamond_sword");
  // No record spells it "dinamite" (Spanish has "Dinamita"), so this key can only come from the
  // alias table.
  EXPECT_EQ(cat.por_nome().at("dinamite"), "tnt");        // aliases of ids the catalogue holds
  EXPECT_EQ(cat.por_nome().count("ferro"), 0u);           // iron_ingot is not in it
  EXPECT_TRUE(std::is_sorted(cat._lista_nomes().begin(), cat._lista_nomes().end()));
  // The single words of the names are kept as well, in normalised form: "Maçã Dourada" contributes
  // "dourada".
  EXPECT_TRUE(cat._base_palavras().count("dourada"));

  // Filler words around an item are tolerated, but other words are not: "quero diamante pfv" is a
  // request and "diamante é muito bom" is talk. The position counts too, since "diamante kkk"
  // passes and "kkk diamante" does not. Plurals are reduced word by word, so "maçãs douradas"
  // reaches "maca dourada".
  const std::pair<const char*, std::optional<std::string>> casos[] = {
      {"", std::nullopt}, {"?!...", std::nullopt}, {"quero", std::nullopt}, {"da", std::nullopt},
      {"la", std::nullopt}, {"kkk", std::nullopt}, {"de de de", std::nullopt},
      {"quero diamante pfv", "diamond"}, {"diamante kkk", "diamond"}, {"kkk diamante", std::nullopt},
      {"diamante é muito bom", std::nullopt}, {"maçãs douradas", "golden_apple"},
      {"Pérolas do Fim", "ender_pearl"}, {"baldes de agua", "water_bucket"},
      {"me da uma picareta ai", "iron_pickaxe"}, {"minecraft:diamond", "diamond"},
      {"diamnte", "diamond"}, {"ouri", std::nullopt}, {"orp", std::nullopt}, {"abcdefgx", "abc_2"},
      {"MINECRAFT:TNT", "tnt"}, {"curtos", "curto"}, {"diamantes", "diamond"},
  };
  // Close spelling is the last resort: "diamnte" shares 7 letters with "diamante", a ratio of
  // 14/15. "abcdefgx" is equally close to both abc names, 14/16 each, and the tie goes to the name
  // that sorts later, "abcdefgi", hence abc_2.
  for (const auto& [texto, id] : casos) EXPECT_EQ(cat.achar(texto), id) << texto;
}

TEST(DropsCatalogo, NomeProibidoEJson) {
  const DL::Catalogo cat(registros_pequenos());
  // An id the catalogue does not hold is its own name, so a caller always has something to show.
  EXPECT_EQ(cat.nome("nada_disso"), "nada_disso");
  // A language code it does not know falls back to Portuguese, which is also the default without a
  // second argument.
  EXPECT_EQ(cat.nome("apple", "fr"), "Maçã");
  EXPECT_EQ(cat.nome("apple", "en"), "Apple");
  EXPECT_EQ(cat.nome("apple", "es"), "Manzana");
  // The record has only one name, so asking for the third throws instead of reading past the end.
  EXPECT_THROW(cat.nome("abc_1", "es"), std::out_of_range);

  // These two are forbidden without any list being passed; the patterns in the second argument
  // only add to them.
  EXPECT_TRUE(cat.proibido("bedrock"));
  EXPECT_TRUE(cat.proibido("pig_spawn_egg"));
  EXPECT_FALSE(cat.proibido("tnt"));
  // A pattern is trimmed, lower-cased and freed of its "minecraft:" prefix before it is compared,
  // so " Minecraft:TNT " equals "tnt".
  EXPECT_TRUE(cat.proibido("tnt", {" Minecraft:TNT "}));
  EXPECT_TRUE(cat.proibido("diamond_sword", {"*_sword"}));
  // The star matches any run of characters, but the underscore after it must be there, and "sword"
  // has none.
  EXPECT_FALSE(cat.proibido("sword", {"*_sword"}));
  EXPECT_TRUE(cat.proibido("anything", {"*"}));
  // Blank patterns are skipped, so an empty line in a user's list forbids nothing.
  EXPECT_FALSE(cat.proibido("tnt", {"", "   "}));
  // Only the pattern is lower-cased, not the id: callers must pass the id as the catalogue writes
  // it.
  EXPECT_FALSE(cat.proibido("Diamond", {"diamond"}));
  // Several stars work in one pattern: "dia", then "mond_", then "s", then "word".
  EXPECT_TRUE(cat.proibido("diamond_sword", {"dia*s*"}));
  // Values that are not strings become text the way Python prints them, so true gives "True" and
  // null gives "None".
  EXPECT_EQ(DL::textos_da_lista(json::parse(R"(["tnt", 5, true, null])")),
            (std::vector<std::string>{"tnt", "5", "True", "None"}));

  // A lone string stands for a list of one name, and a number inside a list is turned into text.
  const auto regs = DL::Catalogo::registros_de_json(json::parse(R"({"a": ["A", 7], "b": "Bê"})"));
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].second, (std::vector<std::string>{"A", "7"}));
  EXPECT_EQ(regs[1].second, (std::vector<std::string>{"Bê"}));
  // The top level must be an object, and the value of each id a list or a string; a number, null,
  // a boolean or an object raises ErroCatalogo instead of being skipped.
  for (const char* ruim : {R"([1, 2])", R"({"a": 5})", R"({"a": null})", R"({"a": true})", R"({"a": {}})"})
    EXPECT_THROW(DL::Catalogo::registros_de_json(json::parse(ruim)), DL::ErroCatalogo) << ruim;
}

TEST(DropsCatalogo, TabelasDoCatalogo) {
  // Both totals are pinned, so a change to the alias table must update them here; an entry lost or
  // doubled by accident shows at once.
  EXPECT_EQ(DL::APELIDOS.size(), 192u);
  std::set<std::string_view> ids;
  for (const auto& a : DL::APELIDOS) ids.insert(a.id);
  EXPECT_EQ(ids.size(), 55u);
  // No two aliases give one key to two ids.
  std::map<std::string, std::string_view> chaves;
  for (const auto& a : DL::APELIDOS) {
    // emplace keeps the first id stored under a key and returns it when the key is already there.
    // Two spellings that normalise alike, with and without an accent for instance, are therefore
    // fine as long as they belong to the same id.
    const auto [it, novo] = chaves.emplace(DL::norm(a.apelido), a.id);
    EXPECT_TRUE(novo || it->second == a.id) << a.apelido;
  }
}

TEST(DropsCatalogo, ParecidoComoDifflibSemLixo) {
  const json f = fixture_drops("parecidos.json");
  const nucleo::BuscaAproximada busca(f["nomes"].get<std::vector<std::string>>(), false);
  // Each case pairs a text with the one name expected for it, or null when nothing reaches the
  // cutoff.
  for (const auto& c : f["casos"]) {
    const auto r = busca.proximos(c[0].get<std::string>(), 1, DL::CORTE_PARECIDO);
    const std::optional<std::string> obtido = r.empty() ? std::nullopt : std::optional(r[0]);
    const std::optional<std::string> esperado =
        c[1].is_null() ? std::nullopt : std::optional(c[1].get<std::string>());
    ASSERT_EQ(obtido, esperado) << c[0];
  }
}

TEST(DropsPedido, SepararQuantidade) {
  using R = std::pair<std::optional<std::int64_t>, std::string>;
  // The first number wins and the rest of the text is kept nearly raw. Cutting the number leaves a
  // blank in its place, which is why "quero 32 ouro pfv" has three blanks in a row. A lone x next
  // to the number goes with it, but the x of "xicaras" stays.
  const std::pair<const char*, R> casos[] = {
      {"64 diamante", {64, "diamante"}},     {"diamante 64", {64, "diamante"}},
      {"x64 diamante", {64, "diamante"}},    {"64x diamante", {64, "diamante"}},
      {"diamante x 64", {64, "diamante"}},   {"64 x diamante", {64, "diamante"}},
      {"64 xicaras", {64, "xicaras"}},       {"quero 32 ouro pfv", {32, "quero   ouro pfv"}},
      {"1234567 diamante", {std::nullopt, "1234567 diamante"}}, {"diamante64", {std::nullopt, "diamante64"}},
      {"64diamante", {std::nullopt, "64diamante"}}, {"-5 diamante", {5, "-  diamante"}},
      {"2 diamante 5", {2, "diamante 5"}},   {"10.000 diamantes", {10, ".000 diamantes"}},
      {"café64", {64, "café"}},              {"１２ ouro", {12, "ouro"}},
      {"٣ ouro", {3, "ouro"}},               {"000064 diamante", {64, "diamante"}},
      {"", {std::nullopt, ""}},              {"   ", {std::nullopt, ""}},
  };
  // A number is one to six digits that touch no ASCII letter: "000064" is read as 64, while
  // "1234567" and "diamante64" are left in the text. An accented letter does not block it, so
  // "café64" splits. A minus sign is not read, so "-5" gives 5, and "10.000" gives 10. Other
  // scripts' digits count as digits.
  for (const auto& [t, r] : casos) EXPECT_EQ(DL::separar_quantidade(t), r) << t;
}

TEST(DropsPedido, Entender) {
  const DL::Catalogo cat({{"diamond", {"Diamond", "Diamante", "Diamante"}},
                          {"gold_ingot", {"Gold Ingot", "Barra de ouro", "Lingote de oro"}},
                          {"music_disc_11", {"Music Disc 11", "Disco 11", "Disco 11"}}});
  struct Caso {
    const char* texto;
    std::int64_t max;
    std::optional<std::string> item;
    std::int64_t qtd;
  };
  // The whole text is tried as an item before any number is taken from it; otherwise "disco 11"
  // would be eleven of "disco". The amount is then held between 1 and the maximum, with 1 as the
  // stronger bound: "999999 diamante" with a maximum of 0 still gives 1.
  const Caso casos[] = {
      {"64 diamante", 256, "diamond", 64},     {"diamante x64", 256, "diamond", 64},
      {"X64 diamante", 256, "diamond", 64},    {"diamante", 256, "diamond", 1},
      {"0 diamante", 256, "diamond", 1},       {"000064 diamante", 256, "diamond", 64},
      {"999999 diamante", 256, "diamond", 256}, {"999999 diamante", 0, "diamond", 1},
      {"64 diamante", 1, "diamond", 1},        {"quero 32 ouro pfv", 256, "gold_ingot", 32},
      {"disco 11", 256, "music_disc_11", 1},   {"", 256, std::nullopt, 0},
      {"1234567 diamante", 256, std::nullopt, 0}, {"nada aqui", 256, std::nullopt, 0},
  };
  for (const auto& c : casos) {
    const auto p = DL::entender(c.texto, cat, c.max);
    EXPECT_EQ(p.item, c.item) << c.texto;
    // The amount has a meaning only when an item was found; the zeros in the rows without one are
    // placeholders and are not compared.
    if (c.item) {
      EXPECT_EQ(p.qtd, c.qtd) << c.texto;
      EXPECT_TRUE(p.motivo.empty());
    } else {
      EXPECT_EQ(p.motivo, "não é um item") << c.texto;
    }
  }
}

TEST(DropsCarga, CatalogoUmaVezEBlocos) {
  apoio::PastaTemporaria tmp;
  const fs::path arq = tmp.caminho() / "itens.json";
  teste::escrever(arq, R"({"diamond": ["Diamond", "Diamante", "Diamante"]})");
  int construidos = 0;
  // The loader receives two functions, one that gives the default path and one that builds from a
  // path. The counter shows how often the second one really runs.
  DL::CargaUnica<DL::Catalogo> carga([&] { return arq; }, [&](const fs::path& p) {
    ++construidos;
    return DL::ler_catalogo(p);
  });
  // The second call returns the same shared object without building again.
  const auto a = carga.obter(), b = carga.obter();
  EXPECT_EQ(a.get(), b.get());
  // novo builds a new object on each call, and an empty path means the default one. It does not
  // replace the stored object, as the check on a.get() below shows.
  const auto c = carga.novo(arq), d = carga.novo({});
  EXPECT_NE(c.get(), a.get());
  EXPECT_NE(d.get(), c.get());
  EXPECT_EQ(carga.obter().get(), a.get());
  // One build for the two obter calls and one for each of the two novo calls.
  EXPECT_EQ(construidos, 3);

  // A failed load stores nothing; the next call tries again.
  DL::CargaUnica<DL::Catalogo> falha([&] { return tmp.caminho() / "falta.json"; }, DL::ler_catalogo);
  EXPECT_THROW(falha.obter(), nucleo::ErroArquivo);
  teste::escrever(tmp.caminho() / "falta.json", R"({"stone": ["Stone", "Pedra", "Piedra"]})");
  EXPECT_TRUE(falha.obter()->tem("stone"));

  // Two first calls at once get one catalogue.
  DL::CargaUnica<DL::Catalogo> corrida([&] { return arq; }, DL::ler_catalogo);
  std::shared_ptr<const DL::Catalogo> x, y;
  // Each thread writes only its own pointer, and both are joined before the comparison, so the
  // test itself has no data race.
  std::thread t1([&] { x = corrida.obter(); }), t2([&] { y = corrida.obter(); });
  t1.join();
  t2.join();
  EXPECT_EQ(x.get(), y.get());

  // A byte order mark is refused even before otherwise valid JSON.
  teste::escrever(tmp.caminho() / "bom.json", "\xEF\xBB\xBF{}");
  EXPECT_THROW(DL::ler_catalogo(tmp.caminho() / "bom.json"), DL::ErroCatalogo);
  // C3 opens a two-byte UTF-8 character that never ends, so the text is not valid UTF-8.
  teste::escrever(tmp.caminho() / "ruim.json", "{\"a\": [\"\xC3\"]}");
  EXPECT_THROW(DL::ler_catalogo(tmp.caminho() / "ruim.json"), DL::ErroCatalogo);
  teste::escrever(tmp.caminho() / "lista.json", "[1]");
  EXPECT_THROW(DL::ler_catalogo(tmp.caminho() / "lista.json"), DL::ErroCatalogo);

  const fs::path bl = tmp.caminho() / "blocos.json";
  teste::escrever(bl, R"(["stone", "minecraft:dirt", "Oak_Log", 5, "grass_block", "stone"])");
  // Only bare lower-case ids survive: the prefixed one, the one with capitals and the number are
  // dropped without an error. Order and duplicates are kept.
  EXPECT_EQ(DL::carregar_blocos(bl), (std::vector<std::string>{"stone", "grass_block", "stone"}));
  // Without the block list the program still works with fewer functions, so a missing file gives
  // an empty list where the catalogue would throw. A file with a byte order mark is treated the
  // same way.
  EXPECT_TRUE(DL::carregar_blocos(tmp.caminho() / "nao_ha.json").empty());
  teste::escrever(bl, "\xEF\xBB\xBF[\"stone\"]");
  EXPECT_TRUE(DL::carregar_blocos(bl).empty());
  teste::escrever(bl, R"({"stone": 1, "Dirt": 2})");
  // Other JSON shapes are walked as Python would iterate them: an object by its keys, a string by
  // its characters. That is why "ab-c" gives three one-letter ids, with the hyphen dropped.
  EXPECT_EQ(DL::carregar_blocos(bl), std::vector<std::string>{"stone"});
  teste::escrever(bl, R"("ab-c")");
  EXPECT_EQ(DL::carregar_blocos(bl), (std::vector<std::string>{"a", "b", "c"}));
  teste::escrever(bl, "12");
  // A number cannot be walked at all, and this is the case that throws.
  EXPECT_THROW(DL::carregar_blocos(bl), DL::ErroCatalogo);
}

// The game's language files give the Portuguese and Spanish names; what they lack keeps the list's
// own, and the origin says how many names each language has and from where.
TEST(DropsCatalogo, NomesDosArquivosDoJogo) {
  apoio::PastaTemporaria tmp;
  const fs::path arq = tmp.caminho() / "itens.json";
  teste::escrever(arq, R"({"polished_granite": ["Polished Granite", "", ""],
    "diamond_sword": ["Diamond Sword", "Espada de diamante", "Espada de diamante"],
    "tipped_arrow": ["Tipped Arrow", "", ""],
    "stone": ["Stone", "Pedra", "Piedra"],
    "elytra": ["Elytra", "", ""]})");
  // The potion variant has a key of its own, longer than the item's, so it does not give
  // tipped_arrow a name. The elytra value holds a formatting code and a line break and is refused.
  const json pt = {{"block.minecraft.polished_granite", "Granito Polido"},
                   {"item.minecraft.diamond_sword", "Espada de Diamante"},
                   {"item.minecraft.tipped_arrow.effect.poison", "Flecha de Veneno"},
                   {"block.minecraft.stone", "Pedra"},
                   {"item.minecraft.elytra", "Élitros\u00a7c\n"}};  // not one clean line: left out
  teste::escrever(tmp.caminho() / "pt_br.json", pt.dump());
  // Broken JSON in one language must not stop the load; that language falls back to the list's
  // names and the reason goes into the origin text.
  teste::escrever(tmp.caminho() / "es_es.json", "{quebrado");
  std::vector<std::string> pedidos;
  // The callback is asked once for each language, Portuguese first, and returns the file's path or
  // nothing.
  const auto cat = DL::ler_catalogo_com_linguas(arq, [&](std::string_view c) -> std::optional<fs::path> {
    pedidos.emplace_back(c);
    return tmp.caminho() / (std::string(c) + ".json");
  });
  EXPECT_EQ(pedidos, (std::vector<std::string>{"pt_br", "es_es"}));
  struct Caso {
    const char* id;
    const char* pt;
    const char* es;
  };
  // The order of choice is the game's file, then the list, then English. polished_granite has an
  // empty Spanish name in the list and no readable file, so it shows "Polished Granite".
  const Caso nomes[] = {{"polished_granite", "Granito Polido", "Polished Granite"},
                        {"diamond_sword", "Espada de Diamante", "Espada de diamante"},
                        {"tipped_arrow", "Tipped Arrow", "Tipped Arrow"},
                        {"stone", "Pedra", "Piedra"},
                        {"elytra", "Elytra", "Elytra"}};
  for (const auto& c : nomes) {
    EXPECT_EQ(cat->nome(c.id), c.pt) << c.id;
    EXPECT_EQ(cat->nome(c.id, "es"), c.es) << c.id;
  }
  // Requests in Portuguese by the game's name; the list's earlier name still counts.
  EXPECT_EQ(DL::entender("64 granito polido", *cat).item, std::optional<std::string>("polished_granite"));
  EXPECT_EQ(cat->_procurar("espada de diamante"), std::optional<std::string>("diamond_sword"));
  EXPECT_EQ(DL::entender("polished granite", *cat).item, std::optional<std::string>("polished_granite"));
  // Searching with rfind from position 0 tests for a prefix. The reason for the read failure in
  // the middle comes from elsewhere and may vary, so only the start and the end of the text are
  // compared. The 3 are granite, sword and stone; the Spanish 2 are sword and stone.
  EXPECT_EQ(cat->origem().rfind("português: 3 de 5 itens (3 do pt_br.json do jogo); espanhol: 2 de 5 itens (2 da "
                                 "lista do programa; não consegui ler es_es.json do jogo: ", 0),
            0u)
      << cat->origem();
  EXPECT_TRUE(cat->origem().ends_with("); um item sem nome num idioma aparece com o nome em inglês")) << cat->origem();

  // No language file: the list's own names, said as such.
  const auto so_lista = DL::ler_catalogo_com_linguas(arq, [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(so_lista->nome("polished_granite"), "Polished Granite");
  EXPECT_EQ(so_lista->origem(), "português: 2 de 5 itens (2 da lista do programa); espanhol: 2 de 5 itens (2 da lista "
                                "do programa); um item sem nome num idioma aparece com o nome em inglês");
  // The Portuguese name came only from the language file; without it the request is not
  // recognised.
  EXPECT_EQ(DL::entender("granito polido", *so_lista).item, std::nullopt);

  // The keys the game uses, and names that are not one short line.
  EXPECT_EQ(DL::nome_no_arquivo_lingua(json{{"item.minecraft.x", "A"}, {"block.minecraft.x", "B"}}, "x"), "A");
  // The item key is tried first and the block key second, so an id that has both takes the item's
  // name.
  EXPECT_EQ(DL::nome_no_arquivo_lingua(json{{"block.minecraft.x", "B"}}, "x"), "B");
  // Refused in turn: a value that is no string, an empty one, one that is too long, one with a
  // control character, one with a formatting code, and a file whose top level is not an object.
  for (const json& ruim : {json{{"item.minecraft.x", 5}}, json{{"item.minecraft.x", ""}},
                           json{{"item.minecraft.x", std::string(200, 'a')}}, json{{"item.minecraft.x", "a\tb"}},
                           json{{"item.minecraft.x", "\u00a7kx"}}, json::array({"item.minecraft.x"})})
    EXPECT_EQ(DL::nome_no_arquivo_lingua(ruim, "x"), std::nullopt) << ruim.dump();
}

TEST(DropsComandos, EscolhaESonda) {
  // The order of the four commands is part of the check: the stacks, the reset of each player and
  // the countdown are set before #ativo turns to 1, so nothing runs on old values.
  EXPECT_EQ(DL::comandos_ativar("diamond", 100, 10),
            (std::vector<std::string>{
                "data modify storage qzv:cfg pilhas set value "
                "[{id:\"minecraft:diamond\",Count:64b},{id:\"minecraft:diamond\",Count:36b}]",
                "execute as @a run function qzv_drops:zerar", "scoreboard players set #restante qzv 210",
                "scoreboard players set #ativo qzv 1"}));
  // A tick is a twentieth of a second, and ten are added: 10 s gives 10 × 20 + 10 = 210, and 2.99
  // s gives 69.8, cut to 69. The result stays between 20 and 2147483647, the largest value a
  // scoreboard holds.
  const std::pair<double, std::int64_t> tempos[] = {{10, 210}, {20, 410}, {1, 30}, {2.99, 69}, {0.5, 20},
                                                    {0, 20},   {-3, 20},  {1e12, 2147483647}};
  for (const auto& [s, t] : tempos) EXPECT_EQ(DL::ticks(s), t) << s;
  EXPECT_EQ(DL::comandos_ativar("diamond", 1, 2.99)[2], "scoreboard players set #restante qzv 69");
  // NaN compares false with both bounds, so a clamp would not stop it; it has to be refused on its
  // own.
  EXPECT_THROW(DL::ticks(std::nan("")), std::invalid_argument);
  EXPECT_EQ(DL::snbt_pilhas("ender_pearl", 20),
            "[{id:\"minecraft:ender_pearl\",Count:16b},{id:\"minecraft:ender_pearl\",Count:4b}]");
  EXPECT_EQ(DL::snbt_pilhas("diamond_sword", 3),
            "[{id:\"minecraft:diamond_sword\",Count:1b},{id:\"minecraft:diamond_sword\",Count:1b},"
            "{id:\"minecraft:diamond_sword\",Count:1b}]");
  EXPECT_EQ(DL::snbt_pilhas("diamond", 0), "[{id:\"minecraft:diamond\",Count:1b}]");
  const std::string muitas = DL::snbt_pilhas("diamond", 10000);
  std::size_t n = 0;
  // Moving one past each hit makes the search go on to the next stack; the count shows that the
  // 64-stack limit of pilhas also applies to the command text.
  for (std::size_t p = 0; (p = muitas.find("Count:64b", p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 64u);
  // The id goes straight into a command, and the prefix is added by snbt_pilhas itself. An id that
  // already has one, has capitals or blanks, or is empty is therefore refused.
  for (const char* ruim : {"minecraft:diamond", "Diamond", "", "dia mond"}) {
    // try and catch instead of EXPECT_THROW, because the message is checked as well; ADD_FAILURE
    // reports a call that returned normally.
    try {
      DL::snbt_pilhas(ruim, 1);
      ADD_FAILURE() << ruim;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "id de item inválido");
    }
  }
  // The renewal always sets the countdown for 20 seconds: 20 × 20 + 10.
  EXPECT_EQ(DL::comando_renovar(), "scoreboard players set #restante qzv 410");
  EXPECT_EQ(DL::comandos_desativar(), std::vector<std::string>{"scoreboard players set #ativo qzv 0"});
  // The first command clears the flag and the second speaks only if the flag is 1 again. Something
  // must set it between the two, so the marker in the log proves that it did and not merely that
  // commands arrive.
  EXPECT_EQ(DL::comandos_sonda("abc123"),
            (std::pair<std::string, std::string>{"data modify storage qzv:cfg vivo set value 0b",
                                                 "execute if data storage qzv:cfg {vivo:1b} run say [QZV] ok abc123"}));
  // The code is six lower-case hexadecimal digits; the rows fail by capitals, by one too few, by
  // one too many and by the letter g.
  for (const char* ruim : {"ABC123", "abc12", "abc1234", "abg123"}) {
    try {
      DL::comandos_sonda(ruim);
      ADD_FAILURE() << ruim;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "código inválido");
    }
  }
  EXPECT_EQ(DL::marca_sonda("abc123"), "[QZV] ok abc123");
}

TEST(DropsSonda, LogTem) {
  apoio::PastaTemporaria tmp;
  const fs::path log = tmp.caminho() / "latest.log";
  const std::string marca = DL::marca_sonda("abc123");
  // Both lines contain the marker, but only as an echo of the command being sent. Finding the bare
  // text is not enough: the line has to be the server itself speaking.
  teste::escrever(log, "[12:00:00] [Server thread/INFO]: Received command: say [QZV] ok abc123\n"
                       "[12:00:01] [Server thread/INFO]: [Not Server] say [QZV] ok abc123\n");
  EXPECT_FALSE(DL::log_tem(log, marca));
  teste::escrever(log, "linha\r\n[12:00:02] [Server thread/INFO]: [Server] [QZV] ok abc123\r\nfim\n");
  EXPECT_TRUE(DL::log_tem(log, marca));
  // The third argument is how many bytes are read from the end of the file; zero or less reads
  // nothing and finds nothing.
  EXPECT_FALSE(DL::log_tem(log, marca, 0));
  EXPECT_FALSE(DL::log_tem(log, marca, -10));
  EXPECT_FALSE(DL::log_tem(tmp.caminho() / "nao_ha.log", marca));

  // The line lies before the last 400 kB: not seen.
  std::string grande = "[Server] [QZV] ok abc123\n" + std::string(400000, 'x') + "\n";
  teste::escrever(log, grande);
  EXPECT_FALSE(DL::log_tem(log, marca));
  // The same file with a window as large as itself reaches the first line, so only the window
  // decided the result above.
  EXPECT_TRUE(DL::log_tem(log, marca, static_cast<std::int64_t>(grande.size())));

  // A read that starts inside a character still finds the line after it.
  const std::string antes = "é[Server] [QZV] ok abc123\n";
  teste::escrever(log, antes);
  // One byte less than the file cuts the two-byte é in half, so the text read begins with a stray
  // continuation byte right before "[Server]".
  EXPECT_TRUE(DL::log_tem(log, marca, static_cast<std::int64_t>(antes.size()) - 1));
  // Bytes that are not UTF-8 do not stop the search, and the last line counts even without a line
  // break after it.
  teste::escrever(log, "\xFF\xFE lixo\n[Server] [QZV] ok abc123");
  EXPECT_TRUE(DL::log_tem(log, marca));
}

DL::Arquivos arquivos_da_fixture(const std::string& nome) {
  DL::Arquivos r;
  // The list keeps the fixture's order, and comparing it with EXPECT_EQ checks the order of the
  // files too, not just their content.
  for (const auto& e : fixture_drops(nome)) r.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
  return r;
}

TEST(DropsPacote, ConjuntosDeOuro) {
  // An explicit empty list is not the same as no argument: the call without one looks for the
  // shipped block list.
  const auto vazio = DL::arquivos_pacote(std::vector<std::string>{});
  const auto tres = DL::arquivos_pacote(std::vector<std::string>{"stone", "oak_log", "stone"});
  EXPECT_EQ(vazio.size(), 20u);  // two top files and 2 × (7 functions + 2 tags)
  // Any usable block list adds the same 20 files, however many blocks it has; the shipped list of
  // over 900 also gives 40.
  EXPECT_EQ(tres.size(), 40u);
  EXPECT_EQ(vazio, arquivos_da_fixture("pacote_vazio.json"));
  EXPECT_EQ(tres, arquivos_da_fixture("pacote_3.json"));
  EXPECT_EQ(tres.front().first, "pack.mcmeta");
  EXPECT_EQ(tres.front().second,
            "{\n \"pack\": {\n  \"pack_format\": 15,\n  \"supported_formats\": [\n   15,\n   999\n  ],\n"
            "  \"min_format\": 15,\n  \"max_format\": 999,\n  \"description\": \"Vantiro - Drops (v1.5)\"\n }\n}");
  // Without the shipped block list beside the test program, the reduced pack.
  EXPECT_EQ(DL::arquivos_pacote().size(), 20u);
  // The keys come out in the order they were inserted, not sorted, and that order is part of the
  // pack's exact text.
  EXPECT_EQ(DL::FORMATO_PACOTE().dump(), R"({"pack_format":15,"supported_formats":[15,999],"min_format":15,"max_format":999})");
}

// tmp is declared before pasta because members are initialised in that order and pasta is built
// from it; the folder lives as long as the struct. The blank in the folder name makes the tests
// cover paths with blanks.
struct MundoDrops {
  apoio::PastaTemporaria tmp;
  fs::path pasta = tmp.caminho() / "Mundo Novo";
  // level.dat is what makes a folder count as a world; its content is not looked at here.
  MundoDrops() { teste::escrever(pasta / "level.dat", "nbt"); }
  fs::path pacote() const { return pasta / "datapacks" / "qzv_drops"; }
};

TEST(DropsInstalar, Tabela) {
  apoio::PastaTemporaria tmp;
  teste::escrever(tmp.caminho() / "arquivo", "x");
  fs::create_directories(tmp.caminho() / "sem_level");
  // An empty path, a folder without level.dat, a plain file and a path that does not exist all end
  // in the same message.
  for (const fs::path& p : {fs::path(), tmp.caminho() / "sem_level", tmp.caminho() / "arquivo",
                            tmp.caminho() / "nao_existe"}) {
    const auto r = DL::instalar_pacote(p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, "não achei o mundo (a pasta com level.dat)");
  }
  // The check for a world comes before any writing, so a refused folder is left as it was.
  EXPECT_FALSE(fs::exists(tmp.caminho() / "sem_level" / "datapacks"));

  MundoDrops m;
  const auto tres = DL::arquivos_pacote(std::vector<std::string>{"stone", "oak_log", "stone"});
  EXPECT_FALSE(DL::pacote_instalado_ok(m.pasta));
  // The second round installs over the first, which must succeed and leave the same content.
  for (int vez = 0; vez < 2; ++vez) {
    const auto r = DL::instalar_arquivos(m.pasta, tres);
    ASSERT_TRUE(r.ok) << r.texto;
    EXPECT_EQ(fs::path(r.texto), m.pacote());
    for (const auto& [rel, texto] : tres) EXPECT_EQ(teste::ler(m.pacote() / rel), texto) << rel;
    EXPECT_TRUE(DL::pacote_instalado_ok(m.pasta));
  }
  // This installs the reduced pack over the larger one.
  const auto r = DL::instalar_pacote(m.pasta);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(fs::exists(m.pacote() / "data/qzv_drops/functions/objetivos.mcfunction"));  // stays: nothing deleted

  teste::escrever(m.pacote() / "pack.mcmeta", "{\"description\": \"(v1.4)\"}");
  EXPECT_FALSE(DL::pacote_instalado_ok(m.pasta));
  // The right version text is not enough when the file is not valid UTF-8.
  teste::escrever(m.pacote() / "pack.mcmeta", "(v1.5) \xFF");
  EXPECT_FALSE(DL::pacote_instalado_ok(m.pasta));
  MundoDrops so_marca;
  teste::escrever(so_marca.pacote() / "pack.mcmeta", "Vantiro - Drops (v1.5)");
  // Only the version text in pack.mcmeta is looked for: the file here is not even JSON, and the
  // other files of the pack are absent.
  EXPECT_TRUE(DL::pacote_instalado_ok(so_marca.pasta));
}

TEST(DropsInstalar, FalhaNoMeioNaoDeixaMarca) {
  MundoDrops m;
  ASSERT_TRUE(DL::instalar_pacote(m.pasta).ok);
  // A folder where a file goes: the install stops there and leaves no version marker.
  fs::remove(m.pacote() / "data/qzv_drops/functions/tick.mcfunction");
  // The inner folder keeps tick.mcfunction from being empty, so it can be neither deleted as an
  // empty folder nor replaced by a file.
  fs::create_directories(m.pacote() / "data/qzv_drops/functions/tick.mcfunction/dentro");
  const auto r = DL::instalar_pacote(m.pasta);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.texto.rfind(teste::FALHA_PASTA_NO_LUGAR + " ", 0), 0u) << r.texto;
  EXPECT_NE(r.texto.find("tick.mcfunction'"), std::string::npos) << r.texto;
  // The first install had already written the marker, so this holds only if the second one takes
  // it away before it fails.
  EXPECT_FALSE(DL::pacote_instalado_ok(m.pasta));
  fs::remove_all(m.pacote() / "data/qzv_drops/functions/tick.mcfunction");
  EXPECT_TRUE(DL::instalar_pacote(m.pasta).ok);
  EXPECT_TRUE(DL::pacote_instalado_ok(m.pasta));

  // A file where a folder goes.
  MundoDrops n;
  // Here the folder for the functions cannot be created. pack.mcmeta stands first in the pack's
  // list, yet it must not remain, or the half-written pack would pass as installed.
  teste::escrever(n.pasta / "datapacks" / "qzv_drops" / "data", "arquivo");
  const auto r2 = DL::instalar_pacote(n.pasta);
  EXPECT_FALSE(r2.ok);
  EXPECT_NE(r2.texto.find("não consegui gravar o pacote ("), std::string::npos);
  EXPECT_FALSE(DL::pacote_instalado_ok(n.pasta));
}

TEST(DropsInstalar, TravaPorMundo) {
  MundoDrops m;
  std::atomic<int> dentro{0}, maximo{0};
  // dentro counts the threads that hold the lock now and maximo keeps the highest count seen.
  // posse is released when the lambda ends, after the count has gone down again.
  auto trabalhar = [&](const fs::path& p) {
    auto posse = DL::trancar_mundo(p);
    const int agora = ++dentro;
    int velho = maximo.load();
    // A failed exchange loads the current maximum into velho, so the loop ends either when this
    // value is stored or when another thread has stored one at least as high.
    while (agora > velho && !maximo.compare_exchange_weak(velho, agora)) {
    }
    // Holding the lock for a while gives the other threads time to overlap; without the pause a
    // broken lock could pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --dentro;
  };
  // The same folder written three ways is one lock.
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) {
    ts.emplace_back(trabalhar, m.pasta);
    // The datapacks folder does not exist at this point, so the path has to be reduced to one form
    // without relying on each part being there.
    ts.emplace_back(trabalhar, m.pasta / "datapacks" / "..");
    ts.emplace_back(trabalhar, fs::path(m.pasta.string() + "/"));
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(maximo.load(), 1);
  // Re-entrant: a holder may install.
  auto posse = DL::trancar_mundo(m.pasta);
  EXPECT_TRUE(DL::instalar_pacote(m.pasta).ok);
}

// Writes the file first and sets its time afterwards, since writing would set the time to now
// again.
void tocar(const fs::path& p, int segundos_atras) {
  teste::escrever(p, "x");
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(segundos_atras));
}

TEST(DropsMundo, MaisRecente) {
  apoio::PastaTemporaria tmp;
  const fs::path saves = tmp.caminho() / "saves";
  // A missing saves folder, an empty one and one holding only a loose file all mean no world, not
  // an error.
  EXPECT_EQ(DL::mundo_mais_recente(saves), std::nullopt);
  fs::create_directories(saves);
  EXPECT_EQ(DL::mundo_mais_recente(saves), std::nullopt);
  teste::escrever(saves / "solto.txt", "x");
  EXPECT_EQ(DL::mundo_mais_recente(saves), std::nullopt);

  // A: session.lock newest of all; B: level.dat newer than A's level.dat, older than A's lock.
  tocar(saves / "A" / "level.dat", 500);
  tocar(saves / "A" / "session.lock", 10);
  tocar(saves / "B" / "level.dat", 100);
  tocar(saves / "B" / "session.lock", 400);
  // A folder without level.dat never counts, however new.
  tocar(saves / "C" / "session.lock", 0);
  // D has only level.dat, older than A's lock.
  tocar(saves / "D" / "level.dat", 50);
  // A world is as recent as the newer of its two files: A is 10 seconds old through its lock, D 50
  // and B 100, so A wins even though its level.dat is the oldest.
  EXPECT_EQ(DL::mundo_mais_recente(saves), saves / "A");
  tocar(saves / "D" / "level.dat", 1);
  EXPECT_EQ(DL::mundo_mais_recente(saves), saves / "D");
}

TEST(DropsJogador, NomeValido) {
  const std::pair<const char*, const char*> casos[] = {
      // The one rule for names, as the console and config.json take them: 1 to 32 characters.
      {"Nick123", "Nick123"}, {"  Nick_1  ", "Nick_1"}, {"abc", "abc"}, {"ab", "ab"}, {"a", "a"},
      {"a234567890123456", "a234567890123456"}, {"a2345678901234567", "a2345678901234567"},
      {"a2345678901234567890123456789012", "a2345678901234567890123456789012"},
      {"a23456789012345678901234567890123", ""}, {"SEU_NICK_AQUI", ""},
      {"seu_nick_aqui", "seu_nick_aqui"}, {"Nick-1", ""}, {"Nícolas", ""}, {"", ""},
      // A Bedrock gamertag with blanks is one quoted word; nothing that a command reads as syntax
      // passes inside it.
      {"Nick 123", "\"Nick 123\""}, {"  Ana Maria Silva ", "\"Ana Maria Silva\""}, {"Ana  Silva", ""},
      {"Ana\" Silva", ""}, {"Ana Silva\\", ""}, {"Ana @a", ""}, {"Ana\nSilva", ""}, {"Ana\tSilva", ""},
      {"Ana Silva]", ""}, {"Ana,Silva x", ""}, {"Ana=x y", ""}, {"Ana Sílvia", ""},
      {"Ana Silva 12345678901234567890123", ""}, {"Ana Silva 123456789012345678901", "\"Ana Silva 123456789012345678901\""}};
  // An empty result means refused; otherwise it is the trimmed name, in quotes if it has a blank
  // inside. The limit is 32 characters blanks included: "Ana Silva " plus 21 digits is 31 and
  // passes, plus 23 it is 33 and fails. The placeholder SEU_NICK_AQUI is refused only in capitals.
  for (const auto& [e, r] : casos) EXPECT_EQ(DL::nome_jogador_ok(e), r) << e;
  EXPECT_EQ(DL::nome_jogador_de(json(nullptr)), "");
  EXPECT_EQ(DL::nome_jogador_de(json(false)), "");
  // A number in the configuration is taken as its digits, while null and false count as no name.
  EXPECT_EQ(DL::nome_jogador_de(json(12345)), "12345");
  EXPECT_EQ(DL::nome_jogador_de(json(" Ana_B ")), "Ana_B");
  EXPECT_EQ(DL::selecao_jogador("Ana Silva", "tag=x"), "@a[name=\"Ana Silva\",limit=1,tag=x]");
  // A refused name is left out together with its name= part, so none of its characters reach the
  // selector; the limit and the extra filter remain.
  EXPECT_EQ(DL::selecao_jogador("Ana\" @a", "tag=x"), "@a[limit=1,tag=x]");
}

// The shipped catalogue, as the build lays it in the program folder.
TEST(DropsCatalogoEnviado, AmostrasDoChat) {
  const auto cat = DL::ler_catalogo(fs::path(VANTIRO_PASTA_PROGRAMA) / "programa" / "itens_mc.json");
  ASSERT_GT(cat->itens().size(), 1200u);
  for (const auto& [id, nomes] : cat->itens()) {
    // All three places must be there even when a name is empty, because the code below reads the
    // Portuguese one by position.
    ASSERT_EQ(nomes.size(), 3u) << id;
    ASSERT_NE(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), 0u) << id;
  }
  // Aliases of ids that a catalogue lacks are dropped silently, so a mistyped id in the table
  // would go unnoticed without this check.
  for (const auto& a : DL::APELIDOS) EXPECT_TRUE(cat->tem(a.id)) << a.id;
  // The list is honest about the names it has: an item it has no Portuguese name for shows the
  // English one, and the origin counts only the real ones.
  std::size_t com_pt = 0;
  // Position 1 is the Portuguese name; the comparison adds 1 for each item that has one.
  for (const auto& [id, nomes] : cat->itens()) com_pt += !nomes[1].empty();
  EXPECT_LT(com_pt, cat->itens().size());
  EXPECT_NE(cat->origem().find("português: " + std::to_string(com_pt) + " de " + std::to_string(cat->itens().size())),
            std::string::npos)
      << cat->origem();
  EXPECT_EQ(cat->nome("polished_granite"), "Polished Granite");
  struct Caso {
    const char* texto;
    const char* item;
    std::int64_t qtd;
  };
  const Caso casos[] = {
      {"64 diamante", "diamond", 64},          {"diamante 64", "diamond", 64},
      {"x64 diamante", "diamond", 64},         {"diamante", "diamond", 1},
      {"quero 32 ouro pfv", "gold_ingot", 32}, {"maçãs douradas", "golden_apple", 1},
      {"Pérolas do Fim", "ender_pearl", 1},    {"baldes de agua", "water_bucket", 1},
      {"me da uma picareta ai", "iron_pickaxe", 1}, {"minecraft:diamond", "diamond", 1},
      {"diamnte", "diamond", 1},               {"10 dima", "diamond", 10},
      {"5 esmeraldas", "emerald", 5},          {"2 totem", "totem_of_undying", 2},
      {"elytra", "elytra", 1},                 {"16 perolas", "ender_pearl", 16},
      {"espada de diamante", "diamond_sword", 1}, {"Diamond Sword", "diamond_sword", 1},
      {"pico de hierro", "iron_pickaxe", 1},   {"64 tnt", "tnt", 64},
  };
  for (const auto& c : casos) {
    // Without a third argument the default maximum applies, which is at least 64 for these rows to
    // hold.
    const auto p = DL::entender(c.texto, *cat);
    EXPECT_EQ(p.item, std::optional<std::string>(c.item)) << c.texto;
    EXPECT_EQ(p.qtd, c.qtd) << c.texto;
  }
  // Ordinary chat must not become a request, even when it names an item.
  for (const char* conversa : {"oi tudo bem", "diamante é muito bom", "kkkkk", "alguém viu isso?"})
    EXPECT_EQ(DL::entender(conversa, *cat).item, std::nullopt) << conversa;
  const auto blocos = DL::carregar_blocos(fs::path(VANTIRO_PASTA_PROGRAMA) / "programa" / "blocos_mc.json");
  EXPECT_GT(blocos.size(), 900u);
  EXPECT_EQ(DL::arquivos_pacote(blocos).size(), 40u);
}

}  // namespace
