// The random-drops logic: loot lists, mob catalogue, the seeded draw against CPython's generator,
// mob and pack commands, the qzv_aleatorio pack and its installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "programa/auxiliar.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "programa/modos/aleatorio/aleatorio_logica.hpp"

namespace {

namespace fs = std::filesystem;
namespace AL = programa::aleatorio_logica;
namespace DL = programa::drops_logica;
using nucleo::json;

// Reads and parses a recorded table, with nome taken relative to the aleatorio fixture folder:
// "gerador.json" is looked up as "aleatorio/gerador.json".
json fixture(const std::string& nome) { return nucleo::ler_json(teste::ler(teste::fixture("aleatorio/" + nome))); }

// The entry order matters: "zumbi" is a name of zombie, a nickname of creeper and a name of husk,
// and the tests expect the first of them to win. The entries also cover the shapes a nickname
// field can take: a list, null (spider) and no field at all (cave_spider), plus an unknown field
// (slime) that must not stop the load.
const char* MOBS_PEQUENO = R"({
  "zombie": {"nomes": ["Zombie", "Zumbi", "Zombi"], "apelidos": ["zumbie"]},
  "creeper": {"nomes": ["Creeper", "Creeper", "Creeper"], "apelidos": ["explosivo", "zumbi"]},
  "cave_spider": {"nomes": ["Cave Spider", "Aranha das cavernas", "Araña de cueva"]},
  "spider": {"nomes": ["Spider", "Aranha", "Araña"], "apelidos": null},
  "husk": {"nomes": ["Husk", "Zumbi", "Zombi momificado"]},
  "slime": {"nomes": ["Slime", "Slime", "Slime"], "apelidos": ["geleia"], "outra": 1},
  "witch": {"nomes": ["Witch", "Bruxa", "Bruja"]},
  "giant": {"nomes": ["Giant", "Gigante", "Gigante"]},
  "pig": {"nomes": ["Pig", "Porco", "Cerdo"], "apelidos": ["porquinho"]}
})";

// Broken input must give empty lists here, never an exception, so the calls below are made without
// any guard.
TEST(AleatorioLoot, ListasDoArquivo) {
  apoio::PastaTemporaria tmp;
  const fs::path p = tmp.caminho() / "loot.json";
  // One list holds each kind of entry: the repeated "stone" collapses to one, "Dirt" (capital),
  // "minecraft:sand" (prefix) and 5 (not a string) are dropped, and "a/b" stays because a slash is
  // accepted. Seven entries become three, in sorted order rather than file order. The null "mobs"
  // reads as an empty list.
  teste::escrever(p, R"({"blocos": ["stone", "stone", "Dirt", "minecraft:sand", 5, "oak_log", "a/b"], "mobs": null})");
  EXPECT_EQ(AL::carregar_loot(p), (std::pair<std::vector<std::string>, std::vector<std::string>>{
                                      {"a/b", "oak_log", "stone"}, {}}));
  // The "mobs" field may be missing altogether without losing the blocks.
  teste::escrever(p, R"({"blocos": ["dirt"]})");
  EXPECT_EQ(AL::carregar_loot(p).first, std::vector<std::string>{"dirt"});
  EXPECT_TRUE(AL::carregar_loot(p).second.empty());
  // Text that is not JSON, valid JSON behind a UTF-8 byte order mark, and a root that is not an
  // object: each reads as no blocks.
  for (const std::string& ruim : {std::string("não é json"), std::string("\xEF\xBB\xBF{\"blocos\": [\"dirt\"]}"),
                                 std::string("[1]")}) {
    teste::escrever(p, ruim);
    EXPECT_TRUE(AL::carregar_loot(p).first.empty());
  }
  EXPECT_TRUE(AL::carregar_loot(tmp.caminho() / "nao_ha.json").first.empty());

  // The number 5 is dropped from the oak_leaves set, while "ruim" loses its whole entry because
  // its value is a string and not a list. Two of the three entries remain.
  teste::escrever(p, R"({"naturais": {"dirt": ["dirt"], "oak_leaves": ["stick", "apple", 5], "ruim": "stick"}})");
  const auto n = AL::carregar_naturais(p);
  EXPECT_EQ(n.size(), 2u);
  EXPECT_EQ(n.at("oak_leaves"), (std::set<std::string>{"stick", "apple"}));
  teste::escrever(p, R"({"blocos": []})");
  EXPECT_TRUE(AL::carregar_naturais(p).empty());
  EXPECT_TRUE(AL::carregar_naturais(tmp.caminho() / "nao_ha.json").empty());
}

// Checks the lookup tables first, then the ban patterns, then the reading of chat text, all over
// the same small catalogue.
TEST(AleatorioMobs, CatalogoProibidoEEntender) {
  const AL::CatalogoMobs cat(json::parse(MOBS_PEQUENO));
  // The catalogue keeps the order of the JSON text; sorted ids would put cave_spider first. The
  // rule that the earlier entry owns a shared name depends on this order.
  EXPECT_EQ(cat.itens().front().first, "zombie");
  EXPECT_EQ(cat.por_nome().at("zumbi"), "zombie");    // earlier entry keeps the shared name
  EXPECT_EQ(cat.por_nome().at("explosivo"), "creeper");
  EXPECT_EQ(cat.por_nome().at("zombi"), "zombie");
  EXPECT_TRUE(cat._base_palavras().count("porquinho"));
  EXPECT_EQ(cat.nome("pig"), "Porco");
  // An id the catalogue does not hold comes back unchanged as its own name.
  EXPECT_EQ(cat.nome("cow"), "cow");

  // With no list passed, witch is banned and giant is not; passing MOBS_PROIBIDOS_PADRAO by hand
  // bans giant too, so the two calls are not interchangeable.
  EXPECT_TRUE(cat.proibido("witch"));
  EXPECT_FALSE(cat.proibido("giant"));
  const std::vector<std::string> padrao(AL::MOBS_PROIBIDOS_PADRAO.begin(), AL::MOBS_PROIBIDOS_PADRAO.end());
  EXPECT_TRUE(cat.proibido("giant", padrao));
  // A pattern is trimmed, lowercased and stripped of its "minecraft:" prefix before the
  // comparison, so " MINECRAFT:Creeper " becomes "creeper".
  EXPECT_TRUE(cat.proibido("creeper", {" MINECRAFT:Creeper "}));
  // Without a star the pattern must equal the whole id: "zombie" leaves zombie_villager alone,
  // while "Zombie*" covers it.
  EXPECT_FALSE(cat.proibido("zombie_villager", {"zombie"}));
  EXPECT_TRUE(cat.proibido("zombie_villager", {"Zombie*"}));
  EXPECT_TRUE(cat.proibido("spider", {"*spider"}));
  // The star is the wildcard; a question mark is an ordinary character, so "zomb?e" does not match
  // zombie.
  EXPECT_FALSE(cat.proibido("zombie", {"zomb?e"}));
  EXPECT_TRUE(cat.proibido("cow", {"*"}));
  // Blank patterns match nothing. Were an empty one read as a prefix, a stray blank entry in the
  // list would ban every mob.
  EXPECT_FALSE(cat.proibido("cow", {"", "  "}));
  // Trimming happens at the ends and not after the prefix: what is left of this pattern still
  // starts with a space, so it differs from "creeper".
  EXPECT_FALSE(cat.proibido("creeper", {"minecraft: creeper"}));

  // An amount before or after the name, with or without the x, is ignored, and so are case and the
  // plural s. The answer is zombie although creeper and husk carry "zumbi" too.
  for (const char* c : {"5 zumbi", "zumbi x5", "x5 zumbi", "zumbi", "ZUMBIS", "zumbie"})
    EXPECT_EQ(AL::entender(c, cat), std::optional<std::string>("zombie")) << c;
  // Text with no mob in it gives no answer. "zu" shows that a two-letter fragment is not stretched
  // to "zumbi".
  for (const char* c : {"", "123", "oi gente", "zu"}) EXPECT_EQ(AL::entender(c, cat), std::nullopt) << c;
  // The name may sit among other words, carry the game's prefix or be misspelt: "creepr" has one
  // letter missing and still resolves through the close match.
  for (const char* c : {"quero um creeper pfv", "creeper kkk", "creepers", "minecraft:creeper", "creepr"})
    EXPECT_EQ(AL::entender(c, cat), std::optional<std::string>("creeper")) << c;
  EXPECT_EQ(AL::entender("porquinhos", cat), std::optional<std::string>("pig"));
  EXPECT_EQ(AL::entender("geleiaa", cat), std::optional<std::string>("slime"));  // nicknames in the close match

  // Unlike the loot lists, a malformed catalogue throws: a root that is not an object, an entry
  // that is not an object, and an entry without "nomes" are refused outright.
  for (const char* ruim : {R"([1])", R"({"zombie": 5})", R"({"zombie": {"apelidos": []}})"})
    EXPECT_THROW(AL::CatalogoMobs(json::parse(ruim)), DL::ErroCatalogo) << ruim;
}

TEST(AleatorioMobs, Carga) {
  apoio::PastaTemporaria tmp;
  const fs::path p = tmp.caminho() / "mobs.json";
  teste::escrever(p, MOBS_PEQUENO);
  const auto a = AL::carregar_mobs(p), b = AL::carregar_mobs(p);
  // Loading by path builds a new catalogue on each call. Both pointers are alive here, so
  // different addresses prove two objects and no sharing between them.
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(a->tem("creeper"));
  // Beside the test program there is no shipped file: the shared load fails, and fails again.
  EXPECT_THROW(AL::carregar_mobs(), nucleo::ErroArquivo);
  // An empty path counts as a file that cannot be read and does not fall back to the shared
  // catalogue.
  EXPECT_THROW(AL::carregar_mobs(fs::path()), nucleo::ErroArquivo);
  EXPECT_THROW(AL::carregar_mobs(), nucleo::ErroArquivo);
}

// The draw must give the same result as Python for the same seed, so the generator is compared
// number by number with recorded output before the draws built on it are tested.
TEST(AleatorioGerador, IgualAoDoPython) {
  for (const auto& c : fixture("gerador.json")) {
    const std::string s = c["semente"].get<std::string>();
    AL::GeradorPython g(AL::palavras_da_semente(s));
    // These 32-bit draws advance the generator, and the recorded "abaixo" values continue from
    // that state. Moving the two loops or leaving one out would shift all later numbers.
    for (const auto& b : c["bits"]) ASSERT_EQ(g.getrandbits(32), b.get<std::uint32_t>()) << s;
    std::size_t k = 0;
    // Seven limits, three draws each: k walks 21 recorded values in order. A limit of 1 can only
    // give 0, yet it still consumes draws in CPython, so it cannot be skipped. 1 << 31 needs 32
    // bits and rejects about half of the tries, and (1 << 32) - 1 is the largest limit that fits
    // in 32 bits.
    for (std::uint64_t n : {1ull, 2ull, 3ull, 10ull, 1000ull, 1ull << 31, (1ull << 32) - 1})
      for (int vez = 0; vez < 3; ++vez, ++k)
        ASSERT_EQ(g.abaixo_de(static_cast<std::size_t>(n)), c["abaixo"][k].get<std::size_t>()) << s << " " << n;
  }
  // The seed is read as a number, so leading zeros change nothing.
  EXPECT_EQ(AL::palavras_da_semente("00ff"), AL::palavras_da_semente("ff"));
  // The words come least significant first: 0x0000000100000002 splits into 2, then 1.
  EXPECT_EQ(AL::palavras_da_semente("0000000100000002"), (std::vector<std::uint32_t>{2, 1}));
  // Zero has no significant word, so the list is empty; it is a valid seed and not an error.
  EXPECT_TRUE(AL::palavras_da_semente("000").empty());
  // The text must be hexadecimal digits from end to end: an empty text, a space inside and a minus
  // sign all throw.
  for (const char* ruim : {"", "xyz", "12 34", "-1"}) EXPECT_THROW(AL::palavras_da_semente(ruim), std::invalid_argument) << ruim;
  // A new seed is 16 lowercase hex digits, 64 bits, which is the form that palavras_da_semente and
  // ler_semente accept.
  const std::string n = AL::nova_semente();
  EXPECT_EQ(n.size(), 16u);
  EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(n, AL::nova_semente());
}

// Turns the fixture's object of arrays into the block-to-items table sortear takes; as sets, the
// items lose repeats and order.
AL::Naturais naturais_de(const json& j) {
  AL::Naturais r;
  for (const auto& [k, v] : j.items()) r[k] = v.get<std::set<std::string>>();
  return r;
}

// Whole draws compared with those recorded from Python. The order in which sortear consumes random
// numbers is part of what is fixed here: a change that keeps its rules but draws in another order
// fails.
TEST(AleatorioSorteio, MapasDoPython) {
  const json f = fixture("sorteios.json");
  const auto blocos = f["blocos"].get<std::vector<std::string>>();
  const auto nat = naturais_de(f["naturais"]);
  // Blocks and natural drops are shared by all cases; the item list is what varies, first the full
  // one and then the short "poucos" list.
  auto conferir = [&](const json& casos, const std::vector<std::string>& itens) {
    for (const auto& c : casos) {
      const auto r = AL::sortear(c["semente"].get<std::string>(), blocos, itens, nat);
      // The extra parentheses are needed: the comma inside the map type would otherwise split the
      // macro's arguments.
      EXPECT_EQ(r, (c["sorteio"].get<std::map<std::string, std::string>>())) << c["semente"];
    }
  };
  conferir(f["casos"], f["itens"].get<std::vector<std::string>>());
  conferir(f["casos_poucos"], f["poucos"].get<std::vector<std::string>>());
}

// The recorded maps fix a few draws exactly; this test checks the rules that any draw must keep,
// over 304 seeds.
TEST(AleatorioSorteio, PropriedadesEmMuitasSementes) {
  const json f = fixture("sorteios.json");
  auto blocos = f["blocos"].get<std::vector<std::string>>();
  const auto nat = naturais_de(f["naturais"]);
  // More spare items than blocks: many fillers.
  auto itens = f["itens"].get<std::vector<std::string>>();
  for (int i = 0; i < 60; ++i) itens.push_back("extra_" + std::to_string(i));
  itens.erase(std::remove(itens.begin(), itens.end(), "raw_iron"), itens.end());  // an essential missing
  // Item names of the essentials table, copied once so the loop below can ask quickly whether an
  // item is essential.
  const std::set<std::string> essenciais = [] {
    std::set<std::string> s;
    for (const auto& e : AL::ESSENCIAIS) s.insert(std::string(e.item));
    return s;
  }();
  // The block list may repeat an entry, and the draw has one result per distinct block, so sizes
  // are compared with this set.
  const std::set<std::string> distintos(blocos.begin(), blocos.end());
  // Fixed seeds, so a seed that breaks a rule breaks it on every run: the extremes of a new seed's
  // 16 digits (all zero reads as no words at all, as Python's seed 0), then 300 drawn once.
  std::vector<std::string> sementes = {"0000000000000000", "00000000000000ff", "ffffffffffffffff",
                                       "8000000000000000"};
  // The standard fixes the output of mt19937_64 for a given seed, so the same 300 values come out
  // on every platform.
  std::mt19937_64 sorteio(20270101);
  while (sementes.size() < 304) {
    // Sixteen digits and the closing zero. The cast is there because uint64_t may be unsigned
    // long, which %llx does not accept.
    char h[17];
    std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(sorteio()));
    sementes.emplace_back(h);
  }
  for (const std::string& semente : sementes) {
    const auto r = AL::sortear(semente, blocos, itens, nat);
    ASSERT_EQ(r.size(), distintos.size());
    // Counts how many blocks received each item; the limits on repeats are checked after the whole
    // map has been walked.
    std::map<std::string, int> usos;
    for (const auto& [b, i] : r) {
      ASSERT_TRUE(distintos.count(b));
      ++usos[i];
      ASSERT_NE(b, i) << semente;
      // A block without an entry in the natural table has no forbidden drops besides itself.
      const auto it = nat.find(b);
      ASSERT_TRUE(it == nat.end() || !it->second.count(i)) << semente << " " << b << " " << i;
      // This essential was removed from the item list above, so the draw must do without it rather
      // than hand out an item that is not on offer.
      ASSERT_NE(i, "raw_iron");
      // Essentials may land only on the blocks of BLOCOS_DE_MAO; anywhere else breaks the rule.
      if (essenciais.count(i)) {
        ASSERT_TRUE(std::find(AL::BLOCOS_DE_MAO.begin(), AL::BLOCOS_DE_MAO.end(), b) != AL::BLOCOS_DE_MAO.end());
      }
    }
    // An essential may repeat up to the number of blocks its table row allows. Other items appear
    // exactly once, which is possible because the 60 extras leave more items than blocks.
    for (const auto& [i, n] : usos) {
      if (essenciais.count(i)) {
        const std::string& item = i;  // clang 14 cannot capture a structured binding
        // The search cannot come back empty, since essenciais was built from this same table; that
        // is why e is used without a check.
        const auto e = std::find_if(AL::ESSENCIAIS.begin(), AL::ESSENCIAIS.end(), [&](auto& x) { return x.item == item; });
        ASSERT_LE(n, e->blocos) << i;
      } else {
        ASSERT_EQ(n, 1) << i;
      }
    }
  }
  // Equal numbers give equal draws however the seed is written, and different seeds give different
  // ones.
  EXPECT_EQ(AL::sortear("00ff", blocos, itens, nat), AL::sortear("ff", blocos, itens, nat));
  EXPECT_NE(AL::sortear("1", blocos, itens, nat), AL::sortear("2", blocos, itens, nat));
  // With no blocks there is nothing to fill, so an empty item list is fine. With blocks and no
  // items the draw cannot be made and throws out_of_range; a seed that is not hex throws
  // invalid_argument, as in palavras_da_semente.
  EXPECT_TRUE(AL::sortear("1", std::vector<std::string>{}, std::vector<std::string>{}, nat).empty());
  EXPECT_THROW(AL::sortear("1", blocos, std::vector<std::string>{}, nat), std::out_of_range);
  EXPECT_THROW(AL::sortear("nope", blocos, itens, nat), std::invalid_argument);
  // No hand block: no essentials, and they never come from the spare list.
  const auto sem_mao = AL::sortear("7", std::vector<std::string>{"stone", "glass", "ice"},
                                   std::vector<std::string>{"diamond", "stick", "apple", "torch", "bone"}, AL::Naturais{});
  // Five items are offered and diamond and stick are held back, which leaves exactly three for the
  // three blocks.
  for (const auto& [b, i] : sem_mao) EXPECT_TRUE(i == "apple" || i == "torch" || i == "bone") << b << " " << i;

  // The text is compared byte by byte, since the pack files are expected to be identical for the
  // same seed. The bare id gains its "minecraft:" prefix here.
  EXPECT_EQ(AL::_tabela("diamond"),
            R"({"type":"minecraft:block","pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:diamond"}]}]})");
  const DL::Catalogo itens_cat({{"diamond", {"Diamond", "Diamante", "Diamante"}},
                                {"pig_spawn_egg", {"Pig Spawn Egg", "Ovo", "Huevo"}},
                                {"bedrock", {"Bedrock", "Rocha", "Roca"}},
                                {"potion", {"Potion", "Poção", "Poción"}},
                                {"apple", {"Apple", "Maçã", "Manzana"}}});
  // Of the five entries, the spawn egg, bedrock and potion are left out of the pool. The rest come
  // sorted, apple before diamond, although the catalogue lists diamond first; the draw depends on
  // this order.
  EXPECT_EQ(AL::pool_itens(&itens_cat), (std::vector<std::string>{"apple", "diamond"}));
}

// Gives back the name the game would show for a nick. It uses EXPECT and not ASSERT because an
// ASSERT returns with no value and does not compile in a function that returns a string.
std::string comando_nome_valor(const std::string& nick) {
  // The quoted game string, unescaped, then the JSON inside it.
  const std::string c = AL::comando_nome(nick);
  const std::string prefixo = "data modify storage qzv_aleatorio:cfg nome set value \"";
  EXPECT_EQ(c.rfind(prefixo, 0), 0u) << c;
  EXPECT_EQ(c.back(), '"');
  std::string dentro;
  for (std::size_t i = prefixo.size(); i + 1 < c.size(); ++i) {
    if (c[i] == '\\') ++i;
    dentro.push_back(c[i]);
  }
  return json::parse(dentro).at("text").get<std::string>();
}

TEST(AleatorioComandos, SpawnNomeEPacote) {
  // Outer spaces are trimmed before the nick is checked.
  EXPECT_EQ(AL::_selecao("  Jogador1 "), "@a[name=Jogador1,limit=1]");
  const std::string longo(33, 'a');
  // Nicks that cannot stand as a player name select any one player instead: a hyphen, a dot, an
  // accent, two spaces in a row, a quote or bracket that would end the selector early, an empty
  // text, or 33 characters. SEU_NICK_AQUI counts as no nick in capitals only; in lower case it is
  // taken as a name further down.
  for (const char* n : {"Nick-1", "Nick.1", "Nícolas", "Ni  ck", "Ni ck\"]", "SEU_NICK_AQUI", "", longo.c_str()})
    EXPECT_EQ(AL::_selecao(n), "@a[limit=1]") << n;
  // The name the console takes is the name here, short or long.
  for (const char* n : {"ab", "a2345678901234567"})
    EXPECT_EQ(AL::_selecao(n), "@a[name=" + std::string(n) + ",limit=1]") << n;
  EXPECT_EQ(AL::_selecao("Ni ck"), "@a[name=\"Ni ck\",limit=1]");  // a Bedrock gamertag, quoted
  EXPECT_EQ(AL::_selecao("seu_nick_aqui"), "@a[name=seu_nick_aqui,limit=1]");
  // "as" makes the player the executor and "at @s" moves the position and facing there, which the
  // relative coordinates of the mob function need.
  EXPECT_EQ(AL::comando_spawn("zombie", "Jogador1"),
            "execute as @a[name=Jogador1,limit=1] at @s run function qzv_aleatorio:m/zombie");
  EXPECT_EQ(AL::comando_spawn("zombie_villager"), "execute as @a[limit=1] at @s run function qzv_aleatorio:m/zombie_villager");
  // The id becomes part of a function path, so it must already be in its final form. Nothing is
  // repaired: a capital, a prefix, a trailing space, an empty id and a path step are all refused,
  // unlike in the ban patterns, which are trimmed and lowercased.
  for (const char* ruim : {"Zombie", "minecraft:zombie", "zombie ", "", "../x"}) {
    try {
      AL::comando_spawn(ruim);
      ADD_FAILURE() << ruim;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "mob inválido");
    }
  }
  EXPECT_EQ(AL::comando_nome("Gato"), R"(data modify storage qzv_aleatorio:cfg nome set value "{\"text\": \"Gato\"}")");
  EXPECT_EQ(AL::comando_nome("Coração"),
            R"(data modify storage qzv_aleatorio:cfg nome set value "{\"text\": \"Cora\\u00e7\\u00e3o\"}")");
  // Pairs of nick and shown name. Nicks with nothing visible become "Chat"; zero-width characters,
  // the no-break space and tabs are dropped, as are the colour codes with their letter and the
  // direction override. The cut to 40 characters comes before the trimming: three spaces and 40
  // y's are cut to three spaces and 37 y's, and 37 are left.
  const std::pair<std::string, std::string> nomes[] = {
      {"", "Chat"},
      {"   ", "Chat"},
      {"\n\t\r", "Chat"},
      {"\u200b\u200d\ufeff", "Chat"},
      {"a\u200bb\u00a0c\td", "abcd"},
      {std::string(50, 'x'), std::string(40, 'x')},
      {"   " + std::string(40, 'y'), std::string(37, 'y')},
      {"Ana \"A\" \\o/", "Ana \"A\" \\o/"},
      {"😀 gato", "😀 gato"},
      {"Zoë", "Zoë"},
      {"\u00a7kAna\u00a7r \u202e@a", "Ana @a"},
  };
  for (const auto& [nick, nome] : nomes) EXPECT_EQ(comando_nome_valor(nick), nome) << nick;
  // A character beyond 16 bits is written as a surrogate pair, with both backslashes doubled by
  // the outer string.
  EXPECT_NE(AL::comando_nome("😀").find(R"(\\ud83d\\ude00)"), std::string::npos);

  // The type filter keeps players out of the kill even if one of them carries the tag.
  EXPECT_EQ(AL::comando_remover_mobs(), "kill @e[type=!minecraft:player,tag=qzr_mob]");
  EXPECT_EQ(AL::comando_ligar_pacote(), "datapack enable \"file/qzv_aleatorio\"");
  EXPECT_EQ(AL::comando_desligar_pacote(), "datapack disable \"file/qzv_aleatorio\"");
  // A two-step probe: the first command clears "vivo", the pack's tick function sets it to 1b
  // again, and the second command speaks only if it was set. A tick must therefore pass between
  // the two, and a reply shows that the pack is really running.
  EXPECT_EQ(AL::comandos_sonda("1a2b3c"),
            (std::pair<std::string, std::string>{
                "data modify storage qzv_aleatorio:cfg vivo set value 0b",
                "execute if data storage qzv_aleatorio:cfg {vivo:1b} run say [QZV] ok 1a2b3c"}));
  // The token is what ties a reply to its own probe, so two probes must not produce the same line.
  EXPECT_NE(AL::comandos_sonda("aaaaaa").second, AL::comandos_sonda("bbbbbb").second);
  // The token is exactly six lowercase hex digits; capitals, five digits and seven digits are
  // refused.
  for (const char* ruim : {"1A2B3C", "1a2b3", "1a2b3c4"}) EXPECT_THROW(AL::comandos_sonda(ruim), std::invalid_argument);
}

// The complete function for one mob. It counts tagged mobs within 64 blocks into #n and goes on at
// 39 or fewer, so a call never takes that count past 40. Seven spots around the player are tried,
// each needing two free blocks; "rotated ~ 0" levels the view so the offsets stay horizontal. The
// first summon leaves a qzr_novo mob, which blocks the later tries. The eighth summons at the
// player's own position without a space check. The name is then copied, and the tag is removed
// last so that the next call can summon.
const char* ZUMBI =
    "execute store result score #n qzr if entity @e[type=!minecraft:player,tag=qzr_mob,distance=..64]\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^ ^ ^3 if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^3 ^ ^ if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^-3 ^ ^ if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^ ^ ^-3 if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^ ^ ^5 if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^4 ^ ^4 if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] rotated ~ 0 positioned ^-4 ^ ^4 if block ~ ~ ~ #qzv_aleatorio:livre if block ~ ~1 ~ #qzv_aleatorio:livre run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute if score #n qzr matches ..39 unless entity @e[tag=qzr_novo,limit=1] run summon minecraft:zombie ~ ~ ~ {Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b}\n"
    "execute as @e[type=!minecraft:player,tag=qzr_novo,distance=..8,limit=1] run data modify entity @s CustomName set from storage qzv_aleatorio:cfg nome\n"
    "tag @e[tag=qzr_novo,distance=..8] remove qzr_novo\n";

// A small world of sources: the item names of the map, a block renamed in 26.x, an item renamed.
struct Fontes {
  // Names for the map file. Grass, stone and apple are missing on purpose, so the map also has to
  // write ids that the catalogue has no names for.
  DL::Catalogo itens{{{"diamond", {"Diamond", "Diamante", "Diamante"}},
                      {"scute", {"Scute", "Escama", "Escama"}},
                      {"dirt", {"Dirt", "Terra", "Tierra"}},
                      {"stick", {"Stick", "Graveto", "Palo"}}}};
  // The result points at the itens member, so the Fontes object must outlive each FontesPacote
  // taken from it.
  AL::FontesPacote f() const {
    AL::FontesPacote x;
    x.blocos = {"grass", "dirt", "stone"};
    x.itens = std::vector<std::string>{"scute", "diamond", "stick", "apple"};
    // An empty table is set explicitly: no block has natural drops to avoid in these tests.
    x.naturais = AL::Naturais{};
    x.catalogo = &itens;
    // The last two ids are not valid and must not turn into files; slime and piglin are there for
    // their extra summon tags.
    x.mobs = {"zombie", "slime", "piglin", "bad id", "../fora"};
    return x;
  }
};

// Allows lookup by path. A map drops order and repeats, so tests about those two work on the list
// itself.
std::map<std::string, std::string> como_mapa(const DL::Arquivos& a) { return {a.begin(), a.end()}; }

TEST(AleatorioPacote, Conjunto) {
  const Fontes fontes;
  // The same seed and sources with the shuffle on and off, so that differences between the sets
  // come from the flag alone.
  const auto com = AL::arquivos_pacote("1f", fontes.f(), true);
  const auto sem = AL::arquivos_pacote("1f", fontes.f(), false);
  const auto m = como_mapa(com), s = como_mapa(sem);
  EXPECT_EQ(com, AL::arquivos_pacote("1f", fontes.f(), true));  // same seed, same bytes
  EXPECT_EQ(com[0].first, "pack.mcmeta");
  EXPECT_EQ(com[0].second,
            "{\n \"pack\": {\n  \"pack_format\": 15,\n  \"supported_formats\": [\n   15,\n   999\n  ],\n  \"min_format\": "
            "15,\n  \"max_format\": 999,\n  \"description\": \"Vantiro - Aleatorio (v1.8)\"\n }\n}");
  EXPECT_EQ(com[1].first, "LEIA-ME.txt");
  EXPECT_EQ(com[2], (std::pair<std::string, std::string>{"sorteio_semente.txt", "1f\n"}));
  EXPECT_EQ(m.at("sorteio_ligado.txt"), "sim\n");
  EXPECT_EQ(s.at("sorteio_ligado.txt"), "nao\n");

  // Repeats the draw from the same inputs; as the seed fixes the result, it tells what each loot
  // table and map line must hold.
  const auto sorteio = AL::sortear("1f", fontes.f().blocos, fontes.f().itens, AL::Naturais{});
  ASSERT_EQ(sorteio.size(), 3u);
  std::string mapa = "SORTEIO DESTE MUNDO (cada bloco/mob solta o item ao lado). Não mostre na live se quiser surpresa!\n\n";
  for (const auto& [b, i] : sorteio) {
    mapa += fontes.itens.nome(b) + " -> " + fontes.itens.nome(i) + "\n";
    // Each block gets two tables: one in the loot_tables folder under its plain id, and one in
    // loot_table with block and item ids passed through id_26. With grass the second file is
    // short_grass.json.
    EXPECT_EQ(m.at("data/minecraft/loot_tables/blocks/" + b + ".json"), AL::_tabela(i));
    EXPECT_EQ(m.at("data/minecraft/loot_table/blocks/" + std::string(AL::id_26(b)) + ".json"), AL::_tabela(AL::id_26(i)));
  }
  EXPECT_EQ(m.at("mapa_do_sorteio.txt"), mapa);
  // The map is written even with the shuffle off; what goes away is the loot tables.
  EXPECT_EQ(s.at("mapa_do_sorteio.txt"), mapa);
  EXPECT_TRUE(m.count("data/minecraft/loot_table/blocks/short_grass.json"));
  EXPECT_FALSE(m.count("data/minecraft/loot_table/blocks/grass.json"));
  // The shorter folder name is part of the longer one, so this search covers both.
  for (const auto& [p, _] : s) EXPECT_EQ(p.find("loot_table"), std::string::npos) << p;

  // The same text goes to both folders, functions and function, because the game reads one or the
  // other depending on its version.
  EXPECT_EQ(m.at("data/qzv_aleatorio/functions/m/zombie.mcfunction"), ZUMBI);
  EXPECT_EQ(m.at("data/qzv_aleatorio/function/m/zombie.mcfunction"), ZUMBI);
  EXPECT_NE(m.at("data/qzv_aleatorio/functions/m/slime.mcfunction")
                .find("{Tags:[\"qzr_mob\",\"qzr_novo\"],CustomNameVisible:1b,Size:1}"),
            std::string::npos);
  EXPECT_NE(m.at("data/qzv_aleatorio/functions/m/piglin.mcfunction").find(",IsImmuneToZombification:1b}"),
            std::string::npos);
  // The ids "../fora" and "bad id" would show up here as ".." or a space in a path.
  for (const auto& [p, _] : com) {
    EXPECT_EQ(p.find(".."), std::string::npos) << p;
    EXPECT_EQ(p.find(' '), std::string::npos) << p;
  }
  // An entry marked as not required is skipped when the game lacks that block. This lets grass and
  // short_grass stand together although a given game version may know only one of them; a required
  // unknown id would invalidate the whole tag.
  EXPECT_EQ(m.at("data/qzv_aleatorio/tags/block/livre.json"),
            R"({"values": [{"id": "minecraft:air", "required": false}, {"id": "minecraft:cave_air", "required": false}, )"
            R"({"id": "minecraft:void_air", "required": false}, {"id": "minecraft:grass", "required": false}, )"
            R"({"id": "minecraft:short_grass", "required": false}, {"id": "minecraft:tall_grass", "required": false}, )"
            R"({"id": "minecraft:fern", "required": false}, {"id": "minecraft:large_fern", "required": false}]})");
  // The qzr objective must exist before a mob function stores its count in it, which is why the
  // load tag below points at this function.
  EXPECT_EQ(m.at("data/qzv_aleatorio/functions/carregar.mcfunction"),
            "scoreboard objectives add qzr dummy\ndata modify storage qzv_aleatorio:cfg versao set value \"1.8\"\n");
  EXPECT_EQ(m.at("data/qzv_aleatorio/function/tick.mcfunction"), "data modify storage qzv_aleatorio:cfg vivo set value 1b\n");
  EXPECT_EQ(m.at("data/minecraft/tags/function/load.json"), R"({"values": ["qzv_aleatorio:carregar"]})");
  EXPECT_EQ(m.at("data/minecraft/tags/functions/tick.json"), R"({"values": ["qzv_aleatorio:tick"]})");
  const std::string tnt = AL::funcao_tnt_chunk();
  // One TNT for each column of a chunk, 16 x 16 = 256 lines. The z offset runs fastest, from 0.5
  // to 15.5, and then x moves one step.
  EXPECT_EQ(std::count(tnt.begin(), tnt.end(), '\n'), 256);
  EXPECT_EQ(tnt.rfind("summon minecraft:tnt ~0.5 ~12 ~0.5 {Fuse:80}\nsummon minecraft:tnt ~0.5 ~12 ~1.5 {Fuse:80}\n", 0), 0u);
  EXPECT_TRUE(tnt.ends_with("summon minecraft:tnt ~15.5 ~12 ~15.5 {Fuse:80}\n"));
  EXPECT_EQ(m.at("data/qzv_aleatorio/functions/tnt_chunk.mcfunction"), tnt);
  // File order: top files, loot tables by block, map, tags, then the functions by sorted mob id.
  std::vector<std::string> ordem;
  for (const auto& [p, _] : com) ordem.push_back(p);
  // Index of a path in the set; a path that is not there gives ordem.size(), one past the last
  // index.
  const auto pos = [&](const std::string& p) { return std::find(ordem.begin(), ordem.end(), p) - ordem.begin(); };
  EXPECT_LT(pos("data/minecraft/loot_tables/blocks/dirt.json"), pos("data/minecraft/loot_tables/blocks/grass.json"));
  EXPECT_LT(pos("data/minecraft/loot_tables/blocks/stone.json"), pos("mapa_do_sorteio.txt"));
  EXPECT_EQ(pos("data/qzv_aleatorio/tags/blocks/livre.json"), pos("mapa_do_sorteio.txt") + 1);
  EXPECT_LT(pos("data/qzv_aleatorio/functions/m/piglin.mcfunction"), pos("data/qzv_aleatorio/functions/m/slime.mcfunction"));
  EXPECT_EQ(pos("data/minecraft/tags/function/load.json"), static_cast<long>(ordem.size()) - 1);
  // The sum by group: four top files, two tables for each of three blocks, the map, two block
  // tags, and for each of the two folder layouts three mob functions, three other functions and
  // two function tags. 4 + 6 + 1 + 2 + 16 = 29.
  EXPECT_EQ(com.size(), 4u + 6u + 1u + 2u + 2u * (3u + 3u + 2u));

  // Two pairs that lead to one path: the path stays where it first came, with the later text.
  AL::FontesPacote dupla = fontes.f();
  // id_26 turns chain into iron_chain, so both blocks write the same file in the loot_table
  // folder.
  dupla.blocos = {"chain", "iron_chain"};
  dupla.mobs = {};
  const auto d = AL::arquivos_pacote("5", dupla, true);
  const auto sd = AL::sortear("5", dupla.blocos, dupla.itens, AL::Naturais{});
  std::size_t vezes = 0;
  for (const auto& [p, t] : d)
    if (p == "data/minecraft/loot_table/blocks/iron_chain.json") {
      ++vezes;
      EXPECT_EQ(t, AL::_tabela(AL::id_26(sd.at("iron_chain"))));
    }
  EXPECT_EQ(vezes, 1u);
  // The four top files take indexes 0 to 3, then chain writes its own table at 4 and the shared
  // path at 5. Iron_chain later replaces the text at 5 without adding a second entry.
  EXPECT_EQ(d[4].first, "data/minecraft/loot_tables/blocks/chain.json");
  EXPECT_EQ(d[5].first, "data/minecraft/loot_table/blocks/iron_chain.json");
  // An empty mob list gives no mob functions at all.
  for (const auto& [p, _] : d) EXPECT_EQ(p.find("/m/"), std::string::npos);
}

// A minimal world for the installer. The tmp member must be declared before pasta, which is built
// from its path.
struct Mundo {
  apoio::PastaTemporaria tmp;
  fs::path pasta = tmp.caminho() / "Mundo";
  // The installer recognises a world by its level.dat; the content does not matter here.
  Mundo() { teste::escrever(pasta / "level.dat", "nbt"); }
  fs::path pacote() const { return pasta / "datapacks" / "qzv_aleatorio"; }
};

TEST(AleatorioInstalar, SementeTabelasEFlag) {
  const Fontes fontes;
  apoio::PastaTemporaria tmp;
  teste::escrever(tmp.caminho() / "arquivo", "x");
  // An empty path, a folder without level.dat and a plain file are all refused with the same
  // message, and the check after the loop shows that the refused folder was left without a
  // datapacks folder.
  for (const fs::path& p : {fs::path(), tmp.caminho(), tmp.caminho() / "arquivo"}) {
    const auto r = AL::instalar_pacote(p, std::nullopt, true, fontes.f());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, "não achei o mundo (a pasta com level.dat)");
  }
  EXPECT_FALSE(fs::exists(tmp.caminho() / "datapacks"));

  Mundo m;
  EXPECT_FALSE(AL::pacote_existe(m.pasta));
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta));
  auto r = AL::instalar_pacote(m.pasta, std::nullopt, true, fontes.f());
  ASSERT_TRUE(r.ok) << r.texto;
  // On success texto holds the path of the pack; on failure the same field holds the message for
  // the user.
  EXPECT_EQ(fs::path(r.texto), m.pacote());
  EXPECT_TRUE(AL::pacote_existe(m.pasta));
  const auto semente = AL::ler_semente(m.pasta);
  ASSERT_TRUE(semente);
  EXPECT_EQ(semente->size(), 16u);
  const std::string mapa = teste::ler(m.pacote() / "mapa_do_sorteio.txt");
  // Generating the files again from the seed read back must give exactly what is on disk, so the
  // seed file alone is enough to rebuild a world's draw.
  for (const auto& [rel, texto] : AL::arquivos_pacote(*semente, fontes.f(), true))
    EXPECT_EQ(teste::ler(m.pacote() / rel), texto) << rel;

  // Reinstall without a seed keeps the world's; with one replaces it.
  teste::escrever(m.pacote() / "data/minecraft/loot_tables/blocks/velho.json", "{}");
  // Old tables are removed at any depth below the blocks folders, but only names ending in
  // lowercase .json; the .JSON and .txt files planted next must survive the reinstall.
  teste::escrever(m.pacote() / "data/minecraft/loot_table/blocks/fundo/x.json", "{}");
  teste::escrever(m.pacote() / "data/minecraft/loot_tables/blocks/MAIUSCULA.JSON", "{}");
  teste::escrever(m.pacote() / "data/minecraft/loot_tables/blocks/leia.txt", "x");
  ASSERT_TRUE(AL::instalar_pacote(m.pasta, std::nullopt, true, fontes.f()).ok);
  EXPECT_EQ(AL::ler_semente(m.pasta), semente);
  EXPECT_EQ(teste::ler(m.pacote() / "mapa_do_sorteio.txt"), mapa);
  EXPECT_FALSE(fs::exists(m.pacote() / "data/minecraft/loot_tables/blocks/velho.json"));
  EXPECT_FALSE(fs::exists(m.pacote() / "data/minecraft/loot_table/blocks/fundo/x.json"));
  EXPECT_TRUE(fs::exists(m.pacote() / "data/minecraft/loot_tables/blocks/MAIUSCULA.JSON"));
  EXPECT_TRUE(fs::exists(m.pacote() / "data/minecraft/loot_tables/blocks/leia.txt"));
  ASSERT_TRUE(AL::instalar_pacote(m.pasta, std::string("abc"), true, fontes.f()).ok);
  EXPECT_EQ(AL::ler_semente(m.pasta), std::optional<std::string>("abc"));
  // A stored seed that cannot be used (capitals, 33 digits, not hex, empty) reads as none, and the
  // reinstall then draws a new one of 16 digits instead of failing.
  for (const char* ruim : {"ABC", "0123456789abcdef0123456789abcdef0", "xyz", ""}) {
    teste::escrever(m.pacote() / "sorteio_semente.txt", ruim);
    EXPECT_EQ(AL::ler_semente(m.pasta), std::nullopt) << ruim;
    ASSERT_TRUE(AL::instalar_pacote(m.pasta, std::nullopt, true, fontes.f()).ok);
    const auto nova = AL::ler_semente(m.pasta);
    ASSERT_TRUE(nova);
    EXPECT_EQ(nova->size(), 16u);
  }
  // Space around the seed is ignored and 32 digits are still accepted, one fewer than the refused
  // text above.
  teste::escrever(m.pacote() / "sorteio_semente.txt", "  0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(AL::ler_semente(m.pasta), std::optional<std::string>("0123456789abcdef0123456789abcdef"));

  // Shuffle on -> off: no loot table left; the flag matrix.
  ASSERT_TRUE(AL::instalar_pacote(m.pasta, std::nullopt, false, fontes.f()).ok);
  // The folders themselves must still exist, or the iterator would throw; the planted .JSON and
  // .txt files may stay.
  for (const char* pasta : {"data/minecraft/loot_tables", "data/minecraft/loot_table"})
    for (const auto& e : fs::recursive_directory_iterator(m.pacote() / pasta))
      EXPECT_FALSE(e.path().filename().string().ends_with(".json")) << e.path();
  // Without the second argument the check is about a complete pack; with it, the stored flag must
  // also match. Here the flag is "nao".
  EXPECT_TRUE(AL::pacote_instalado_ok(m.pasta));
  EXPECT_TRUE(AL::pacote_instalado_ok(m.pasta, false));
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta, true));
  // The flag is trimmed but case-sensitive: " sim \n" means on, while "Sim" reads as off.
  const std::pair<const char*, std::optional<bool>> flags[] = {{" sim \n", true}, {"Sim", false}, {"nao", false}};
  for (const auto& [t, liga] : flags) {
    teste::escrever(m.pacote() / "sorteio_ligado.txt", t);
    EXPECT_EQ(AL::pacote_instalado_ok(m.pasta, true), *liga) << t;
    EXPECT_EQ(AL::pacote_instalado_ok(m.pasta, false), !*liga) << t;
  }
  // With the flag file gone the state is unknown, so neither on nor off is confirmed, though the
  // pack still counts as installed.
  fs::remove(m.pacote() / "sorteio_ligado.txt");
  EXPECT_TRUE(AL::pacote_instalado_ok(m.pasta));
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta, true));
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta, false));
  // The map is required for a complete pack, and a failed install relies on this to read as
  // incomplete.
  fs::remove(m.pacote() / "mapa_do_sorteio.txt");
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta));
  // The map is put back first, so that the older version text in pack.mcmeta is the one thing left
  // to fail the check.
  teste::escrever(m.pacote() / "mapa_do_sorteio.txt", "x");
  teste::escrever(m.pacote() / "pack.mcmeta", "Vantiro - Aleatorio (v1.7)");
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta));

  // A file named like the pack folder is not the pack.
  Mundo n;
  teste::escrever(n.pacote(), "x");
  EXPECT_FALSE(AL::pacote_existe(n.pasta));
}

TEST(AleatorioInstalar, FalhaNoMeioEDuasThreads) {
  const Fontes fontes;
  Mundo m;
  ASSERT_TRUE(AL::instalar_pacote(m.pasta, std::string("1f"), true, fontes.f()).ok);
  // A folder where a function file goes: the install stops after a few files, and the old map is
  // gone, so the pack reads as incomplete until an install succeeds.
  fs::remove(m.pacote() / "data/qzv_aleatorio/functions/tick.mcfunction");
  // The inner x keeps the folder from being empty, so it cannot be swept away as an empty
  // directory when the file is written.
  fs::create_directories(m.pacote() / "data/qzv_aleatorio/functions/tick.mcfunction/x");
  const auto r = AL::instalar_pacote(m.pasta, std::nullopt, true, fontes.f());
  EXPECT_FALSE(r.ok);
  // The message must begin with the cause; what follows the space is left open.
  EXPECT_EQ(r.texto.rfind(teste::FALHA_PASTA_NO_LUGAR + " ", 0), 0u) << r.texto;
  EXPECT_FALSE(AL::pacote_instalado_ok(m.pasta));
  EXPECT_EQ(AL::ler_semente(m.pasta), std::optional<std::string>("1f"));  // written before the failure
  fs::remove_all(m.pacote() / "data/qzv_aleatorio/functions/tick.mcfunction");
  ASSERT_TRUE(AL::instalar_pacote(m.pasta, std::nullopt, true, fontes.f()).ok);
  EXPECT_TRUE(AL::pacote_instalado_ok(m.pasta, true));
  // The seed written before the failure is kept, so the repaired pack is the same draw as the
  // first install, with no half-written file left.
  for (const auto& [rel, texto] : AL::arquivos_pacote("1f", fontes.f(), true))
    EXPECT_EQ(teste::ler(m.pacote() / rel), texto) << rel;

  // Two threads installing one world (the new-world handler and an upkeep) end with one whole pack.
  Mundo w;
  std::vector<std::thread> ts;
  // Even threads install with the shuffle on and odd ones with it off, so a mix of two installs
  // would show as tables that do not fit the flag. i is captured by value because the loop changes
  // it; the rest is shared by reference and outlives the joins.
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&, i] { EXPECT_TRUE(AL::instalar_pacote(w.pasta, std::nullopt, i % 2 == 0, fontes.f()).ok); });
  for (auto& t : ts) t.join();
  const auto s = AL::ler_semente(w.pasta);
  ASSERT_TRUE(s);
  // Which thread finishes last is not known, so the expected set is built from the seed and flag
  // found on disk.
  const bool liga = teste::ler(w.pacote() / "sorteio_ligado.txt") == "sim\n";
  for (const auto& [rel, texto] : AL::arquivos_pacote(*s, fontes.f(), liga))
    EXPECT_EQ(teste::ler(w.pacote() / rel), texto) << rel;
  EXPECT_TRUE(AL::pacote_instalado_ok(w.pasta, liga));
}

// The shipped files, as the build lays them in the program folder.
TEST(AleatorioEnviado, MobsEPacote) {
  const fs::path prog = fs::path(VANTIRO_PASTA_PROGRAMA) / "programa";
  const auto mobs = AL::ler_mobs(prog / "mobs_mc.json");
  EXPECT_GT(mobs->itens().size(), 70u);
  // Each shipped mob needs its three names and an id made of lowercase letters, digits and
  // underscores, so that comando_spawn and the pack can use it in a path.
  for (const auto& [id, nomes] : mobs->itens()) {
    ASSERT_EQ(nomes.size(), 3u) << id;
    ASSERT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos) << id;
  }
  EXPECT_EQ(AL::entender("5 zumbi", *mobs), std::optional<std::string>("zombie"));
  EXPECT_EQ(AL::entender("quero um creeper pfv", *mobs), std::optional<std::string>("creeper"));
  EXPECT_EQ(AL::entender("creepr", *mobs), std::optional<std::string>("creeper"));
  EXPECT_EQ(AL::entender("aranha", *mobs), std::optional<std::string>("spider"));
  EXPECT_EQ(AL::entender("cachorro", *mobs), std::optional<std::string>("wolf"));
  EXPECT_EQ(AL::entender("vaca", *mobs), std::optional<std::string>("cow"));

  const auto itens = DL::ler_catalogo(prog / "itens_mc.json");
  const auto [blocos, _] = AL::carregar_loot(prog / "loot_mc.json");
  EXPECT_GT(blocos.size(), 900u);
  AL::FontesPacote f;
  f.blocos = blocos;
  f.naturais = AL::carregar_naturais(prog / "loot_mc.json");
  // A raw pointer into itens, which must stay alive for as long as f is used.
  f.catalogo = itens.get();
  for (const auto& [id, _n] : mobs->itens()) f.mobs.push_back(id);
  Mundo m;
  const auto r = AL::instalar_pacote(m.pasta, std::nullopt, true, f);
  ASSERT_TRUE(r.ok) << r.texto;
  // Each catalogue mob must have its function in both folder layouts, or a mob understood from
  // chat could have no function to run.
  for (const auto& [id, _n] : mobs->itens()) {
    EXPECT_TRUE(fs::exists(m.pacote() / "data/qzv_aleatorio/functions/m" / (id + ".mcfunction"))) << id;
    EXPECT_TRUE(fs::exists(m.pacote() / "data/qzv_aleatorio/function/m" / (id + ".mcfunction"))) << id;
  }
  for (const auto& b : blocos) {
    EXPECT_TRUE(fs::exists(m.pacote() / "data/minecraft/loot_tables/blocks" / (b + ".json"))) << b;
    // In the newer folder the file goes by the id from id_26, so a renamed block is looked up
    // under its new name.
    EXPECT_TRUE(fs::exists(m.pacote() / "data/minecraft/loot_table/blocks" / (std::string(AL::id_26(b)) + ".json"))) << b;
  }
  // The shipped draw keeps its promises: no block drops itself or its natural drops.
  const auto sorteio = AL::sortear(*AL::ler_semente(m.pasta), blocos, AL::pool_itens(itens.get()), f.naturais);
  for (const auto& [b, i] : sorteio) {
    EXPECT_NE(b, i);
    const auto it = f.naturais->find(b);
    EXPECT_TRUE(it == f.naturais->end() || !it->second.count(i)) << b << " " << i;
  }
  EXPECT_TRUE(AL::pacote_instalado_ok(m.pasta, true));
}

}  // namespace
