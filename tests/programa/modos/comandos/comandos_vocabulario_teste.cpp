// The vocabulary of the Commands mode: tables, switches and limits, numbers, game version, typo
// correction, effects, enchantments, armour sets, mob variants, enchanted items, item data and
// typed game commands. Close-match thresholds and the number pattern are checked against CPython.
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "apoio/processo.hpp"
#include "comandos_apoio.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/semelhanca.hpp"
#include "nucleo/texto.hpp"

namespace {

using namespace comandos_teste;
using std::nullopt;
using std::optional;
using std::string;
using std::vector;
namespace fs = std::filesystem;
// Ceiling that digit runs too long for 64 bits are expected to stop at. The negative side stops at
// -MAX64, not at the type's minimum, so a saturated value can still be negated without overflow.
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

// --- tables -----------------------------------------------------------------------------------------

static_assert(CL::_FILLER.size() == 42 && CL::_LIGA.size() == 44 && CL::_TP.size() == 11);
// The word-list sizes are checked while compiling, so adding or removing a word stops the build
// here instead of failing a test run. Change the number together with the list.
static_assert(CL::_VERBO_DAR.size() == 17 && CL::_VERBO_SOLTAR.size() == 8);
static_assert(CL::_PALAVRA_ENCANTADO.size() == 20 && CL::_PALAVRA_TUDO.size() == 14);

// The first and last entries pin the order of the command table, not only its content. Reordering
// COMANDOS fails here even when no command is added or lost.
TEST(ComandosTabelas, CatalogoENomesContados) {
  EXPECT_EQ(CL::COMANDOS.front().chave, "dar");
  EXPECT_EQ(CL::COMANDOS.back().chave, "dimensao");
  // Collects the commands whose default is off and compares them as a set, so their order in the
  // table does not matter. Each of them must carry the risk "alto"; the reverse is not required,
  // so a high-risk command that is on by default would still pass.
  std::set<std::string_view> desligados;
  for (const auto& c : CL::COMANDOS)
    if (!c.padrao) {
      desligados.insert(c.chave);
      EXPECT_EQ(c.risco, "alto") << c.chave;
    }
  EXPECT_EQ(desligados, (std::set<std::string_view>{"gamemode", "limpar_inventario", "void", "matar", "explodir",
                                                     "tirar_item", "dimensao"}));
  // A type may hold empty slots in its command list, and these are skipped. A name that is filled
  // in must resolve through CL::comando, which catches a command that was renamed in one table and
  // not in the other.
  for (const auto& t : CL::TIPOS)
    for (auto c : t.comandos)
      if (!c.empty()) { EXPECT_NE(CL::comando(c), nullptr) << c; }
  // The two name maps as CPython builds them from the same name tables: same keys, same order.
  json ef = json::array(), en = json::array();
  // Pairs go into JSON arrays rather than an object because an object would sort the keys and
  // merge repeated ones. As arrays, a changed order or a duplicate key shows up in the comparison
  // with the oracle.
  for (const auto& [k, id] : CL::efeito_catalogo()) ef.push_back({k, id});
  for (const auto& [k, id] : CL::_enc_mapa()) en.push_back({k, id});
  EXPECT_EQ(ef.size(), 220u);
  EXPECT_EQ(en.size(), 164u);
  EXPECT_EQ(ef, oraculos()["efeito_chaves"]);
  EXPECT_EQ(en, oraculos()["enc_chaves"]);
  for (const auto& p : CL::POCAO_DE) EXPECT_NE(CL::efeito(p.efeito), nullptr);
  for (auto e : CL::EFEITOS_SO_26) EXPECT_NE(CL::efeito(e), nullptr);
}

// --- switches and limits ---------------------------------------------------------------------------

TEST(ComandosEstado, NumLeComoPythonEPrende) {
  // NaN and the infinities need their own expectations because they cannot simply be converted to
  // an integer. NaN gives the default 10, while inf and -inf are held at the limits 200 and 1.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Two outcomes must stay apart: a value that cannot be read gives the default 10, and a readable
  // one outside 1..200 is clamped. So "12,5" and [5] give 10, but 999 gives 200. Fractions are cut
  // before clamping: 199.99 becomes 199, and -0.9 ends at 1. Text follows Python's float rules, so
  // " 7 ", "1e2" and "1_5" read as 7, 100 and 15.
  const std::pair<json, std::int64_t> casos[] = {
      {json("50"), 50},   {json(12.9), 12},     {json(999), 200},   {json(-3), 1},       {json("abc"), 10},
      {json(nullptr), 10}, {json(nan), 10},     {json(inf), 200},   {json(-inf), 1},     {json(" 7 "), 7},
      {json("1e2"), 100}, {json("12,5"), 10},   {json(true), 1},    {json(false), 1},    {json::array({5}), 10},
      {json::object(), 10}, {json("1_5"), 15},  {json("inf"), 200}, {json("nan"), 10},   {json(-0.9), 1},
      {json(199.99), 199}, {json("  "), 10}};
  for (const auto& [v, esperado] : casos)
    EXPECT_EQ(CL::Estado(json{{"comandos_max_mobs", v}}).num("comandos_max_mobs", 1, 200), esperado) << v.dump();
  // With no settings stored, the default depends on the key, and it goes through the limits as
  // well. With limits 50 and 20 the lower one wins: the default 10 comes out as 50.
  const CL::Estado vazio;
  EXPECT_EQ(vazio.num("comandos_max_mobs", 1, 200), 10);
  EXPECT_EQ(vazio.num("comandos_max_encantamento", 1, 255), 10);
  EXPECT_EQ(vazio.num("comandos_max_encantados", 1, 64), 1);
  EXPECT_EQ(vazio.num("comandos_tp_raio"), 3000);
  EXPECT_EQ(vazio.num("comandos_max_mobs", 50, 20), 50);  // mn > mx: mn
  // An unknown key throws instead of falling back to a default, so a misspelt setting name in a
  // caller shows at once.
  EXPECT_THROW(vazio.num("outra_coisa", 1, 2), std::out_of_range);
}

TEST(ComandosEstado, ChavesPrecedenciaEFoto) {
  EXPECT_EQ(CL::Estado().tipos_ligados(), (vector<string>{"itens", "mobs", "efeitos"}));
  // For types only an exact false switches off: 0 and null leave "efeitos" and "itens" on. This
  // differs from the command, mob and item switches, which go by whether the stored value counts
  // as true. Sharing one reader between them would break one side.
  EXPECT_EQ(CL::Estado(json{{"comandos_tipos", {{"mobs", false}, {"efeitos", 0}, {"itens", nullptr}}}}).tipos_ligados(),
            (vector<string>{"itens", "efeitos"}));

  const CL::Estado vazio;
  EXPECT_FALSE(vazio.comando_ligado("gamemode"));
  EXPECT_TRUE(vazio.comando_ligado("dar"));
  EXPECT_THROW(vazio.comando_ligado("nada"), std::out_of_range);
  // A stored value that is not an object is treated as if nothing were stored, so the commands
  // keep their own defaults.
  const CL::Estado texto(json{{"comandos_ligados", "tudo"}});
  for (const auto& c : CL::COMANDOS) EXPECT_EQ(texto.comando_ligado(c.chave), c.padrao) << c.chave;
  // Stored switches follow Python truthiness: 1 is on, an empty string is off, and an array with
  // one element is on even though that element is 0. A stored value overrides the default in both
  // directions, here turning gamemode on and dar off.
  const CL::Estado guardado(json{{"comandos_ligados", {{"gamemode", 1}, {"dar", ""}, {"tp", json::array({0})}}}});
  EXPECT_TRUE(guardado.comando_ligado("gamemode"));
  EXPECT_FALSE(guardado.comando_ligado("dar"));
  EXPECT_TRUE(guardado.comando_ligado("tp"));

  const CL::Estado mobs(json{{"comandos_mobs", {{"wither", true}, {"creeper", true}, {"zombie", 0}}}});
  EXPECT_FALSE(mobs.mob_ligado("wither"));  // never, whatever the panel stored
  EXPECT_TRUE(mobs.mob_ligado("creeper"));
  EXPECT_FALSE(mobs.mob_ligado("zombie"));
  EXPECT_FALSE(vazio.mob_ligado("creeper"));
  EXPECT_TRUE(vazio.mob_ligado("zombie"));
  EXPECT_FALSE(vazio.mob_ligado("ender_dragon"));

  EXPECT_FALSE(vazio.item_ligado("chain_command_block"));
  EXPECT_TRUE(vazio.item_ligado("diamond"));
  // Unlike the wither mob, an item that is off by default can be enabled by a stored value. The
  // wither effect below can be enabled too, so the lock on the mob of that name does not extend to
  // the effect.
  EXPECT_TRUE(CL::Estado(json{{"comandos_itens", {{"bedrock", true}}}}).item_ligado("bedrock"));
  EXPECT_FALSE(vazio.efeito_ligado("instant_damage"));
  EXPECT_TRUE(vazio.efeito_ligado("speed"));
  EXPECT_TRUE(CL::Estado(json{{"comandos_efeitos", {{"wither", "sim"}}}}).efeito_ligado("wither"));
  EXPECT_THROW(vazio.efeito_ligado("nada"), std::out_of_range);

  // The settings it was built from, whatever happens to the caller's value later.
  json cfg{{"comandos_max_mobs", 50}, {"comandos_mobs", {{"creeper", true}}}};
  const CL::Estado foto(cfg);
  // Both a top-level value and a nested one are changed after construction. A copy that still
  // shared the inner objects would pass the first check and fail the second.
  cfg["comandos_max_mobs"] = 3;
  cfg["comandos_mobs"]["creeper"] = false;
  EXPECT_EQ(foto.num("comandos_max_mobs", 1, 200), 50);
  EXPECT_TRUE(foto.mob_ligado("creeper"));

  // Exclusive groups: only an exact true counts, and no request path reads them.
  EXPECT_EQ(CL::Estado(json{{"comandos_so", {{"itens", true}, {"efeitos", 1}, {"teleporte", true}}}}).so_grupos(),
            (vector<string>{"teleporte", "itens"}));
  // A value of the wrong shape gives no exclusive groups and does not throw. In the check above,
  // the result order is neither the written one nor the sorted key order, so callers can rely on
  // teleporte coming before itens.
  EXPECT_TRUE(CL::Estado(json{{"comandos_so", "x"}}).so_grupos().empty());
}

// The ids are chosen around the edges of the default patterns: names that share a beginning, such
// as light, light_blue_wool and lightning_rod, sit next to ones that must match exactly.
TEST(ComandosEstado, ItensDesligadosComoOsPadroes) {
  const vector<string> ids = {"command_block", "chain_command_block", "repeating_command_block",
                              "command_block_minecart", "structure_block", "structure_void", "end_portal_frame",
                              "petrified_oak_slab", "infested_stone", "barrier", "light", "light_blue_wool",
                              "lightning_rod", "end_stone", "bedrock", "spawner", "jigsaw", "farmland", "dirt_path",
                              "player_head", "budding_amethyst", "knowledge_book", "diamond", "frogspawn",
                              "reinforced_deepslate", "chorus_plant", "chorus_flower", "debug_stick"};
  const CL::Estado vazio;
  for (const auto& id : ids) {
    bool desligado = false;
    // Runs the patterns one by one over the id to get the expected answer independently of
    // item_ligado. Once one has matched, the || keeps the result true and skips the remaining
    // searches.
    for (auto p : CL::ITENS_DESLIGADOS_PADRAO) desligado = desligado || nucleo::Regex(p).encontra(id);
    EXPECT_EQ(vazio.item_ligado(id), !desligado) << id;
  }
  // The loop only compares item_ligado with the patterns, so a pattern made too wide could move
  // both sides together and still pass. These two lines fix the answers themselves.
  EXPECT_TRUE(vazio.item_ligado("light_blue_wool"));
  EXPECT_FALSE(vazio.item_ligado("light"));
}

// --- numbers ----------------------------------------------------------------------------------------

TEST(ComandosNumeros, SepararComoCPython) {
  // Each oracle row holds the input, the numbers expected from it and the text expected to remain.
  // Failures print the input through repr_texto so that blanks and unusual characters can be told
  // apart.
  for (const auto& c : oraculos()["numeros"]) {
    const auto r = CL::_separar_numeros(c[0].get<string>());
    EXPECT_EQ(json(r.nums), c[1]) << nucleo::repr_texto(c[0].get<string>());
    EXPECT_EQ(r.resto, c[2].get<string>()) << nucleo::repr_texto(c[0].get<string>());
  }
}

TEST(ComandosNumeros, EnfeitesLimitesEDigitos) {
  using V = vector<string>;
  // Filler words go from the front ("por favor") and from the back ("kkk"), but a "de" between two
  // other words stays, because names such as "zumbi de fogo" need it. A list made only of filler
  // comes back empty.
  EXPECT_EQ(CL::_tirar_enfeites({"por", "favor", "zumbi", "kkk"}), V{"zumbi"});
  EXPECT_EQ(CL::_tirar_enfeites({"o", "tp"}), V{"tp"});
  EXPECT_EQ(CL::_tirar_enfeites({"zumbi", "de", "fogo"}), (V{"zumbi", "de", "fogo"}));
  EXPECT_EQ(CL::_tirar_enfeites({"x"}), V{});
  EXPECT_EQ(CL::_tirar_enfeites({}), V{});
  EXPECT_EQ(CL::_limitar(300, 1, 200), 200);
  EXPECT_EQ(CL::_limitar(-5, 1, 200), 1);
  EXPECT_EQ(CL::_limitar(7, 1, 200), 7);
  // When the limits cross, the lower one wins: 7 limited to 10..5 gives 10, the same rule as in
  // Estado::num.
  EXPECT_EQ(CL::_limitar(7, 10, 5), 10);

  // Leading zeros, a minus sign and decimal digits of other scripts are accepted. Too many digits
  // saturate, but text that is not a number throws: the empty string, a lone minus, a trailing
  // letter, or a superscript, which is not a decimal digit.
  EXPECT_EQ(CL::ler_digitos("0042"), 42);
  EXPECT_EQ(CL::ler_digitos("-17"), -17);
  EXPECT_EQ(CL::ler_digitos("١٢٣"), 123);
  EXPECT_EQ(CL::ler_digitos("１２"), 12);
  EXPECT_EQ(CL::ler_digitos("99999999999999999999999999"), MAX64);
  EXPECT_EQ(CL::ler_digitos("-99999999999999999999999999"), -MAX64);
  EXPECT_THROW(CL::ler_digitos(""), std::invalid_argument);
  EXPECT_THROW(CL::ler_digitos("-"), std::invalid_argument);
  EXPECT_THROW(CL::ler_digitos("12a"), std::invalid_argument);
  EXPECT_THROW(CL::ler_digitos("²"), std::invalid_argument);
  // The remainder from the digits, not from a saturated value.
  EXPECT_EQ(CL::resto_digitos("240000000000000000000006000", 24000), 6000);
  // Here the value fits, so a plain remainder would do. For the long run above it would not:
  // saturating first would leave 9223372036854775807 % 24000 = 7807 instead of 6000.
  EXPECT_EQ(CL::resto_digitos("30000", 24000), 6000);
  // The remainder is floored as in Python, so -1 wraps to the end of the cycle, 23999. The C++ %
  // operator would give -1.
  EXPECT_EQ(CL::resto_digitos("-1", 24000), 23999);
}

// --- game version -------------------------------------------------------------------------------------

class ComandosVersao : public Base {
 protected:
  // The tables go to a folder of this test's own, removed at its end.
  fs::path escrever(const string& nome, const string& texto) {
    const fs::path p = pasta_.caminho() / nome;
    teste::escrever(p, texto);
    return p;
  }

 private:
  // GoogleTest builds a new fixture object for each test, so equal file names in two tests do not
  // collide. Paths returned by escrever are good only until the test ends.
  apoio::PastaTemporaria pasta_;
};

TEST_F(ComandosVersao, FamiliaDoTexto) {
  EXPECT_FALSE(CL::versao_nova());
  // The new family is recognised by the text beginning with "26.", dot included. Nothing is
  // trimmed or parsed: "26" and " 26.1" are old, "26." is new, and "126.1" shows that finding the
  // digits further in does not count.
  for (const auto& [v, nova] : vector<std::pair<string, bool>>{
           {"26.3", true}, {"26.", true}, {"1.21.4", false}, {"26", false}, {"", false}, {" 26.1", false}, {"126.1", false}}) {
    CL::VERSAO().escrever(v);
    EXPECT_EQ(CL::versao_nova(), nova) << v;
  }
}

TEST_F(ComandosVersao, TabelasEDireção) {
  // The table is built to collide. Two old ids, a and c, are both replaced by b, and a is also
  // listed as existing only on 1.20. The unknown key "outra" must not spoil the rest.
  const auto t = CL::ler_itens_versao(
      escrever("ok.json", R"({"so_26": ["novo_so"], "so_1_20": ["velho_so", "a"], "trocados_26": {"a": "b", "c": "b"},
                           "barcos_26": ["oak_boat"], "outra": 1})"));
  struct Caso {
    const char* id;
    bool nova;
    optional<string> esperado;
  };
  // On the new version a becomes b although so_1_20 lists it, so a replacement is looked up before
  // an exclusion. Going back, b has two candidates and gives c, the later entry. An id that exists
  // only in the other version gives nullopt, and an id in no table passes unchanged.
  const Caso casos[] = {
      {"a", true, "b"},           {"b", true, "b"},           {"c", true, "b"},
      {"b", false, "c"},          {"a", false, "a"},          {"novo_so", false, nullopt},
      {"novo_so", true, "novo_so"}, {"velho_so", true, nullopt}, {"velho_so", false, "velho_so"},
      {"diamond", true, "diamond"}, {"diamond", false, "diamond"},
  };
  for (const auto& c : casos) EXPECT_EQ(CL::item_na_versao(c.id, t, c.nova), c.esperado) << c.id << " " << c.nova;
  EXPECT_EQ(t.barcos_26, vector<string>{"oak_boat"});

  // Anything outside the format reads as no tables: every id passes unchanged.
  for (const auto& [nome, texto] : vector<std::pair<string, string>>{
           {"lista.json", "[]"}, {"str.json", R"({"so_26": "mace"})"}, {"obj.json", R"({"trocados_26": ["a"]})"},
           {"num.json", R"({"so_1_20": [1]})"}, {"ruim.json", "{"}, {"bom.json", "\xEF\xBB\xBF{\"so_26\": [\"x\"]}"},
           {"utf.json", "{\"so_26\": [\"\xff\"]}"}}) {
    // Bad content must neither throw nor leave half-read tables. Wrong types, cut-off JSON, a byte
    // order mark before otherwise valid JSON and invalid UTF-8 give the same empty result, as does
    // a path that does not exist.
    const auto v = CL::ler_itens_versao(escrever(nome, texto));
    EXPECT_TRUE(v.so_26.empty() && v.so_1_20.empty() && v.trocados_26.empty()) << nome;
  }
  EXPECT_TRUE(CL::ler_itens_versao("/nao/existe/itens_versao.json").so_26.empty());
  const auto nulos = CL::ler_itens_versao(escrever("nulos.json", R"({"so_26": null, "trocados_26": null})"));
  EXPECT_TRUE(nulos.so_26.empty());
}

TEST_F(ComandosVersao, TabelaDoProcessoFicaEVersaoTrocaEntreChamadas) {
  // The process table is filled once, and a later attempt returns false and changes nothing. That
  // is why mace below is still resolved from the table already in place.
  EXPECT_FALSE(CL::fixar_itens_versao(escrever("tarde.json", R"({"so_26": ["diamond"]})")));  // already filled
  EXPECT_EQ(&CL::_itens_versao(), &CL::_itens_versao());
  EXPECT_EQ(CL::item_na_versao("mace"), nullopt);
  EXPECT_EQ(CL::item_na_versao("iron_chain"), "chain");
  // Only the version changes here; the table stays the same object. Lookups read the version when
  // called, so the same pair of ids now resolves the other way: iron_chain gave chain before, and
  // chain gives iron_chain after.
  CL::VERSAO().escrever("26.1");
  EXPECT_EQ(CL::item_na_versao("mace"), "mace");
  EXPECT_EQ(CL::item_na_versao("chain"), "iron_chain");
  EXPECT_EQ(CL::item_na_versao("old_only_item"), nullopt);
  EXPECT_EQ(CL::item_na_versao("diamond"), "diamond");
}

// --- typo correction ------------------------------------------------------------------------------------

TEST(ComandosDigitacao, LimiaresDoDifflib) {
  // Words that must come back untouched however close they are to "netherite". Without this list,
  // "netherac" would satisfy the prefix and length conditions below and be open to correction.
  static const std::set<string> FIXAS = {"nether", "nethe", "neder", "netherac", "netherack", "netherrack"};
  for (const auto& c : oraculos()["digitacao"]) {
    const string w = c[0].get<string>();
    const double r1 = c[1].get<double>(), r2 = c[2].get<double>();
    // Checks the matcher itself against CPython's ratio before using the thresholds, so a failure
    // tells whether the similarity or the correction rule went wrong.
    EXPECT_DOUBLE_EQ(nucleo::SequenceMatcher(nucleo::decodificar(w), U"netherite").ratio(), r1) << w;
    // Restates the rule for which words may be corrected: they begin with "ne", have 6 to 12
    // bytes, and are neither fixed words nor begin with "netherr" or "netherb". The better of the
    // two ratios must then reach 0.6, with 0.6 itself included. For "nederite" the blocks "ne" and
    // "erite" match, giving 2*7/17, about 0.82, so it is corrected.
    const bool candidato = !FIXAS.count(w) && !w.starts_with("netherr") && !w.starts_with("netherb") &&
                           w.starts_with("ne") && w.size() >= 6 && w.size() <= 12;
    const string esperado = candidato && std::max(r1, r2) >= 0.6 ? "netherite" : w;
    EXPECT_EQ(CL::corrigir_digitacao(w), esperado) << w;
  }
  EXPECT_EQ(CL::corrigir_digitacao("picareta de nederite"), "picareta de netherite");
  EXPECT_EQ(CL::corrigir_digitacao("espada de netherita"), "espada de netherite");
  EXPECT_EQ(CL::corrigir_digitacao("bloco do nether"), "bloco do nether");
  // Correction works word by word and joins the words with single spaces, so outer and repeated
  // blanks disappear. It does not fold case: the upper-case word on the next line is returned as
  // it is, and callers must lower the text first.
  EXPECT_EQ(CL::corrigir_digitacao("  neither   netherwart "), "netherite netherite");
  EXPECT_EQ(CL::corrigir_digitacao("NEDERITE"), "NEDERITE");
  EXPECT_EQ(CL::corrigir_digitacao("   "), "");
}

// --- effects ----------------------------------------------------------------------------------------------

TEST(ComandosEfeitos, PorNomeComoDifflib) {
  // The oracle names the catalogue key that matched, while the function returns the effect id, so
  // the key is translated first. Using at() makes a key missing from the catalogue throw instead
  // of comparing against an empty id.
  std::map<string, string> chave_id;
  for (const auto& [k, id] : CL::efeito_catalogo()) chave_id[k] = id;
  for (const auto& c : oraculos()["efeitos_parecidos"]) {
    const string k = c[0].get<string>();
    const optional<string> esperado =
        c[1].is_null() ? nullopt : optional<string>(chave_id.at(c[1].get<string>()));
    EXPECT_EQ(CL::_efeito_por_nome(k), esperado) << k;
  }
  EXPECT_EQ(CL::_efeito_por_nome("velocidades"), "speed");
  EXPECT_EQ(CL::_efeito_por_nome("vel"), "speed");
  // In a word this short the last letter decides: a final s still reaches speed, while a final x
  // finds nothing.
  EXPECT_EQ(CL::_efeito_por_nome("vels"), "speed");
  EXPECT_EQ(CL::_efeito_por_nome("velx"), nullopt);
}

TEST(ComandosEfeitos, LerPedido) {
  using P = CL::PedidoEfeito;
  // Fields are effect, seconds, level and forever. The first bare number is seconds, the second
  // the level, and a third is dropped: "veneno 30 2 5" gives 30 and 2. Units convert to seconds,
  // but two durations are not added: "1 h 30 min" gives 1800, not 5400. Roman numerals count as
  // levels, so "2x" is 2 seconds at level 10. A missing part stays nullopt, distinct from a
  // written 0.
  const std::pair<const char*, optional<P>> casos[] = {
      {"veneno 120s nível 1", P{"poison", 120, 1, false}},
      {"força IV", P{"strength", nullopt, 4, false}},
      {"lentidão 2 min", P{"slowness", 120, nullopt, false}},
      {"resistência permanente", P{"resistance", nullopt, nullopt, true}},
      {"presa nível2 120s", P{"haste", 120, 2, false}},
      {"veneno 30 2", P{"poison", 30, 2, false}},
      {"veneno 30 2 5", P{"poison", 30, 2, false}},
      {"forca 2", P{"strength", 2, nullopt, false}},
      {"veneno 1 h 30 min", P{"poison", 1800, nullopt, false}},
      {"velocidade 1h", P{"speed", 3600, nullopt, false}},
      {"velocidade pra sempre", P{"speed", nullopt, nullopt, true}},
      {"velocidade para sempre", P{"speed", nullopt, nullopt, true}},
      {"velocidade 30s pra sempre", P{"speed", 30, nullopt, true}},
      {"sempre velocidade", nullopt},
      {"velocidade nivel tres", P{"speed", nullopt, 3, false}},
      {"velocidade nivel um", P{"speed", nullopt, 1, false}},
      {"velocidade nivel x", P{"speed", nullopt, 10, false}},
      {"velocidade nível 0 10s", P{"speed", 10, 0, false}},
      {"iv força", nullopt},
      {"veneno v", P{"poison", nullopt, 5, false}},
      {"velocidade 2x", P{"speed", 2, 10, false}},
      {"veneno dois minutos", nullopt},
      {"regenerasao", P{"regeneration", nullopt, nullopt, false}},
      {"forsa", nullopt},
      {"poder do conduite", P{"conduit_power", nullopt, nullopt, false}},
      {"hero of the village", nullopt},
      {"efeito", nullopt},
      {"nivel 2", nullopt},
      {"5 minutos", nullopt},
      {"", nullopt},
      // Long digit runs saturate instead of wrapping; the builders clamp them.
      {"veneno 99999999999999999999 h", P{"poison", MAX64, nullopt, false}},
      {"veneno 3074457345618258603 h", P{"poison", MAX64, nullopt, false}},
  };
  // The last two rows overflow at different points. The twenty-digit number is already too large
  // when read, while 3074457345618258603 fits in 64 bits and exceeds them only when multiplied by
  // 3600 for hours. Both must end at MAX64.
  for (const auto& [t, esperado] : casos) EXPECT_EQ(CL::ler_efeito(t), esperado) << t;
}

// --- enchantments ---------------------------------------------------------------------------------------

TEST(ComandosEncantamentos, AcharComNiveis) {
  using N = CL::Nivel;
  // The flag, not the number, means "highest level". Keeping it separate lets "afiacao 0" be a
  // level named as zero, while "afiacao" without a number asks for the maximum.
  const N MAX{0, true};
  struct Caso {
    const char* texto;
    vector<std::pair<string, N>> enc;
    vector<string> sobra;
    bool enc_pal, tudo, livro;
  };
  // A level is taken only after the name: "5 afiacao" leaves 5 among the spare words. "max" behind
  // an enchantment sets its level, but in "espada max" it asks for the whole kit. Naming one twice
  // keeps a single entry with the later level. A typo inside a longer name falls back to the
  // shorter one: "protecao contr fogo" gives protection and leaves two words over.
  const Caso casos[] = {
      {"afiacao 5", {{"sharpness", N{5}}}, {}, false, false, false},
      {"afiacao", {{"sharpness", MAX}}, {}, false, false, false},
      {"afiacao nivel v", {{"sharpness", N{5}}}, {}, false, false, false},
      {"afiacao x", {{"sharpness", N{10}}}, {}, false, false, false},
      {"afiacao de 5", {{"sharpness", N{5}}}, {}, false, false, false},
      {"afiacao max", {{"sharpness", MAX}}, {}, false, false, false},
      {"afiacao full", {{"sharpness", MAX}}, {}, false, true, false},
      {"afiacao 99", {{"sharpness", N{99}}}, {}, false, false, false},
      {"afiacao 0", {{"sharpness", N{0}}}, {}, false, false, false},
      {"afiacao de diamante", {{"sharpness", MAX}}, {"diamante"}, false, false, false},
      {"5 afiacao", {{"sharpness", MAX}}, {"5"}, false, false, false},
      {"afiacao e inquebravel 3", {{"sharpness", MAX}, {"unbreaking", N{3}}}, {"e"}, false, false, false},
      {"protecao contra fogo 4", {{"fire_protection", N{4}}}, {}, false, false, false},
      {"luck of the sea 3", {{"luck_of_the_sea", N{3}}}, {}, false, false, false},
      {"sharpnss", {{"sharpness", MAX}}, {}, false, false, false},
      {"inquebravl", {{"unbreaking", MAX}}, {}, false, false, false},
      {"protecao contr fogo", {{"protection", MAX}}, {"contr", "fogo"}, false, false, false},
      {"diamante armadura espada completa", {}, {"diamante", "armadura", "espada"}, false, true, false},
      {"espada max", {}, {"espada"}, false, true, false},
      {"afiacao 3 afiacao 5", {{"sharpness", N{5}}}, {}, false, false, false},
      {"livro remendo", {{"mending", MAX}}, {}, false, false, true},
      {"espada encantada", {}, {"espada"}, true, false, false},
      {"", {}, {}, false, false, false},
  };
  for (const auto& c : casos) {
    const auto r = CL::_achar_encantamentos(nucleo::split(c.texto));
    EXPECT_EQ(r.enc, c.enc) << c.texto;
    EXPECT_EQ(r.sobra, c.sobra) << c.texto;
    EXPECT_EQ(std::tuple(r.enc_pal, r.tudo, r.livro), std::tuple(c.enc_pal, c.tudo, c.livro)) << c.texto;
  }
  std::map<string, string> chave_id;
  for (const auto& [k, id] : CL::_enc_mapa()) chave_id[k] = id;
  for (const auto& c : oraculos()["enc_parecidos"]) {
    // Each oracle word is passed as one token, so this tests similarity without the joining of
    // several words. A null in the row means that nothing may match.
    const auto r = CL::_achar_encantamentos({c[0].get<string>()});
    if (c[1].is_null())
      EXPECT_TRUE(r.enc.empty()) << c[0];
    else
      EXPECT_EQ(r.enc.at(0).first, chave_id.at(c[1].get<string>())) << c[0];
  }
  // Level 1 is left out for mending but written for sharpness, so the number cannot be dropped
  // just because it is 1. A mending level above 1 is shown.
  EXPECT_EQ(CL::nome_encantamento("mending", 1), "Remendo");
  EXPECT_EQ(CL::nome_encantamento("sharpness", 5), "Afiação 5");
  EXPECT_EQ(CL::nome_encantamento("sharpness", 1), "Afiação 1");
  EXPECT_EQ(CL::nome_encantamento("mending", 3), "Remendo 3");
  EXPECT_EQ(CL::_nivel_de(nullopt), nullopt);
  EXPECT_EQ(CL::_nivel_de("007"), (N{7}));
  EXPECT_EQ(CL::_nivel_de("maximum"), MAX);
  // Roman numerals stop being levels after x: "x" is read as 10 in the table above, while "xi"
  // gives nothing.
  EXPECT_EQ(CL::_nivel_de("xi"), nullopt);
}

// --- armour sets ------------------------------------------------------------------------------------------

TEST(ComandosArmadura, KitsEConjuntos) {
  using V = vector<string>;
  // The kit is picked from the item id and its order is part of the contract, since these lists
  // are compared element by element. Ids without a kit of their own, like elytra, get unbreaking
  // and mending.
  EXPECT_EQ(CL::full_de("diamond_sword"),
            (V{"sharpness", "knockback", "fire_aspect", "looting", "sweeping_edge", "unbreaking", "mending"}));
  EXPECT_EQ(CL::full_de("netherite_axe"), (V{"sharpness", "efficiency", "fortune", "unbreaking", "mending"}));
  EXPECT_EQ(CL::full_de("diamond_pickaxe"), (V{"efficiency", "fortune", "unbreaking", "mending"}));
  EXPECT_EQ(CL::full_de("bow"), (V{"power", "punch", "flame", "infinity", "unbreaking"}));
  EXPECT_EQ(CL::full_de("crossbow"), (V{"quick_charge", "multishot", "unbreaking", "mending"}));
  EXPECT_EQ(CL::full_de("turtle_helmet")[1], "respiration");
  EXPECT_EQ(CL::full_de("iron_spear")[1], "lunge");
  EXPECT_EQ(CL::full_de("enchanted_book"), (V{"mending", "unbreaking"}));
  EXPECT_EQ(CL::full_de("elytra"), (V{"unbreaking", "mending"}));
  EXPECT_EQ(CL::full_de("Diamond_Sword"), (V{"unbreaking", "mending"}));  // case counts
  // Clearing the returned kit must not affect the next call, so callers may edit what they
  // receive.
  auto kit = CL::full_de("shield");
  kit.clear();
  EXPECT_EQ(CL::full_de("shield").size(), 2u);

  const V diamante{"diamond_helmet", "diamond_chestplate", "diamond_leggings", "diamond_boots"};
  // A set needs both a material and a word asking for a set, and an unrelated word such as
  // "espada" rejects the phrase. "full" is enough next to a material, but "inteira" is not: it
  // only works along with "armadura". Pieces come back from helmet to boots.
  const std::pair<const char*, optional<V>> casos[] = {
      {"armadura de diamante", diamante},
      {"diamante full", diamante},
      {"armadura completa de diamante", diamante},
      {"armadura inteira de ferro", V{"iron_helmet", "iron_chestplate", "iron_leggings", "iron_boots"}},
      {"ferro inteira", nullopt},
      {"kit netherite", V{"netherite_helmet", "netherite_chestplate", "netherite_leggings", "netherite_boots"}},
      {"set de couro", V{"leather_helmet", "leather_chestplate", "leather_leggings", "leather_boots"}},
      {"armour gold", V{"golden_helmet", "golden_chestplate", "golden_leggings", "golden_boots"}},
      {"diamante", nullopt},
      {"armadura", nullopt},
      {"armadura de diamante espada", nullopt},
      {"armadura cota de malha", nullopt},  // the two-word materials stay out of reach
      {"", nullopt},
  };
  for (const auto& [t, esperado] : casos) EXPECT_EQ(CL::_conjunto_armadura(nucleo::split(t)), esperado) << t;
}

// --- mob variants -----------------------------------------------------------------------------------------

TEST(ComandosVariantes, BebeECarregado) {
  using R = optional<std::pair<string, CL::Variante>>;
  // The two flags of Variante are baby first, then charged.
  const R bebe_zumbi = std::pair<string, CL::Variante>{"zombie", {true, false}};
  const R carregado = std::pair<string, CL::Variante>{"creeper", {false, true}};
  // A variant counts only if the mob supports it. "baby charged creeper" keeps charged and "baby
  // charged zombie" keeps baby, while "baby creeper" has nothing left and gives nullopt. So does a
  // plain "zombie", because this reader handles variants alone. A count in front is ignored, and
  // upper case is not folded.
  const std::pair<const char*, R> casos[] = {
      {"baby zombie", bebe_zumbi},     {"zombie bebe", bebe_zumbi},   {"filhote zumbi", bebe_zumbi},
      {"creper carregado", carregado}, {"baby creeper", nullopt},     {"charged zombie", nullopt},
      {"powered skeleton", nullopt},   {"baby charged creeper", carregado}, {"baby charged zombie", bebe_zumbi},
      {"bebe", nullopt},               {"baby de um", nullopt},       {"Baby zombie", nullopt},
      {"zombie", nullopt},             {"10 baby zombie", bebe_zumbi}, {"bebes zumbis", bebe_zumbi},
      {"mini husk", R(std::pair<string, CL::Variante>{"husk", {true, false}})},
  };
  for (const auto& [t, esperado] : casos) EXPECT_EQ(CL::ler_mob_variante(t, mobs()), esperado) << t;
}

// --- enchanted items --------------------------------------------------------------------------------------

class ComandosEncantado : public Base {};

TEST_F(ComandosEncantado, LerPedidos) {
  using M = CL::MapaEnc;
  // The last argument is the level ceiling, 10 unless a case sets its own.
  auto ler = [](const char* t, std::int64_t max = 10) { return CL::ler_encantado(t, itens(), max); };

  auto r = ler("livro remendo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens, vector<string>{"enchanted_book"});
  EXPECT_EQ(r->enc, (M{{"mending", 1}}));
  EXPECT_TRUE(r->livro);
  EXPECT_EQ(r->qtd, 1);

  // Without an item, an enchantment name alone becomes an enchanted book. The exception follows:
  // "força" is also an effect name, so it needs a book or an item beside it.
  r = ler("fortuna 3");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens, vector<string>{"enchanted_book"});
  EXPECT_EQ(r->enc, (M{{"fortune", 3}}));

  EXPECT_FALSE(ler("força 5"));  // power alone could be an effect request
  r = ler("livro força 5");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->enc, (M{{"power", 5}}));
  r = ler("arco força 5");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens, vector<string>{"bow"});
  EXPECT_EQ(r->enc, (M{{"power", 5}}));

  r = ler("espada de diamante full encantada");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens, vector<string>{"diamond_sword"});
  EXPECT_EQ(r->enc, (M{{"sharpness", 5}, {"knockback", 2}, {"fire_aspect", 2}, {"looting", 3}, {"sweeping_edge", 3},
                       {"unbreaking", 3}, {"mending", 1}}));
  r = ler("espada de diamante afiação 10 full", 3);  // named level kept (cut to the ceiling), kit after it
  ASSERT_TRUE(r);
  EXPECT_EQ(r->enc.front(), (std::pair<string, std::int64_t>{"sharpness", 3}));
  // The sword kit has seven entries including sharpness. Seven in total shows that the named
  // sharpness is not added a second time by the kit.
  EXPECT_EQ(r->enc.size(), 7u);

  EXPECT_EQ(ler("espada de diamante afiação 100")->enc, (M{{"sharpness", 10}}));
  // The ceiling is itself kept within 1..255, so 0 still allows level 1 and 999 allows no more
  // than 255.
  EXPECT_EQ(ler("espada de diamante afiação 100", 0)->enc, (M{{"sharpness", 1}}));
  EXPECT_EQ(ler("espada de diamante afiação 300", 999)->enc, (M{{"sharpness", 255}}));

  r = ler("dar elytra com inquebrável 3");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens, vector<string>{"elytra"});
  EXPECT_EQ(r->enc, (M{{"unbreaking", 3}}));

  r = ler("arco e flecha encantado");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens, vector<string>{"bow"});
  EXPECT_EQ(r->enc.size(), 5u);

  EXPECT_EQ(ler("3 espada de diamante afiação")->qtd, 3);
  EXPECT_EQ(ler("espada de diamante afiação 5 2 7")->qtd, 2);  // 5 is the level; 2 the count; 7 dropped
  // A count of zero passes through the reader unchanged; raising it to at least one is left to
  // _monta_encantado.
  EXPECT_EQ(ler("0 espada de diamante afiação")->qtd, 0);
  EXPECT_EQ(ler("espada de nederite afiação")->itens, vector<string>{"netherite_sword"});

  r = ler("armadura completa de diamante encantada");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->itens.size(), 4u);
  // With no enchantment named, every piece gets the kit for its own kind, so helmet and boots
  // differ. When one is named, as in the next request, the pieces share the same map.
  EXPECT_NE(r->enc_por.front().second, r->enc_por.back().second);
  r = ler("armadura de ferro protecao 2");
  ASSERT_TRUE(r);
  for (const auto& [id, m] : r->enc_por) EXPECT_EQ(m, (M{{"protection", 2}})) << id;

  // A leftover word that is not understood rejects the request rather than being dropped. An item
  // with no enchantment at all is rejected too, as that is an ordinary give request.
  EXPECT_FALSE(ler("espada lendaria afiação"));
  EXPECT_FALSE(ler("espada de diamante"));
  // The new-only enchantments stay out on the 1.20 line.
  EXPECT_FALSE(ler("livro densidade 3"));
  CL::VERSAO().escrever("26.1");
  EXPECT_EQ(ler("livro densidade 3")->enc, (M{{"density", 3}}));
}

TEST_F(ComandosEncantado, DadosDoItemNasDuasSintaxes) {
  // "inventado" is not a known enchantment and must be dropped in both syntaxes. When it is the
  // only entry, the result is an empty but well-formed list.
  const CL::MapaEnc enc{{"sharpness", 5}, {"unbreaking", 3}, {"inventado", 2}};
  EXPECT_EQ(CL::_snbt_encantamentos({{"sharpness", 5}}, false), R"({Enchantments:[{id:"minecraft:sharpness",lvl:5s}]})");
  EXPECT_EQ(CL::_snbt_encantamentos({{"mending", 1}}, true), R"({StoredEnchantments:[{id:"minecraft:mending",lvl:1s}]})");
  EXPECT_EQ(CL::_snbt_encantamentos(enc, false),
            R"({Enchantments:[{id:"minecraft:sharpness",lvl:5s},{id:"minecraft:unbreaking",lvl:3s}]})");
  EXPECT_EQ(CL::_snbt_encantamentos({}, false), "{Enchantments:[]}");
  EXPECT_EQ(CL::_snbt_pocao("fire_resistance"), R"({Potion:"minecraft:fire_resistance"})");
  // The same calls now produce item components instead of NBT. The syntax follows the version at
  // the time of the call, so text built before a version change should not be kept for use after
  // it.
  CL::VERSAO().escrever("26.1");
  EXPECT_EQ(CL::_snbt_encantamentos({{"sharpness", 5}}, false), R"([minecraft:enchantments={"minecraft:sharpness":5}])");
  EXPECT_EQ(CL::_snbt_encantamentos({{"mending", 1}}, true), R"([minecraft:stored_enchantments={"minecraft:mending":1}])");
  EXPECT_EQ(CL::_snbt_encantamentos(enc, false),
            R"([minecraft:enchantments={"minecraft:sharpness":5,"minecraft:unbreaking":3}])");
  EXPECT_EQ(CL::_snbt_encantamentos({{"inventado", 1}}, false), "[minecraft:enchantments={}]");
  EXPECT_EQ(CL::_snbt_pocao("fire_resistance"), R"([minecraft:potion_contents={potion:"minecraft:fire_resistance"}])");
}

TEST_F(ComandosEncantado, MontarComLimites) {
  // Reading and building are joined here, with the level ceiling fixed at 10. The settings passed
  // in therefore affect only the building step: switches, counts and refusals.
  auto montar = [](const char* t, const json& cfg = json::object()) {
    const CL::Estado est(cfg);
    return CL::_monta_encantado(CL::ler_encantado(t, itens(), 10), est, itens());
  };
  EXPECT_FALSE(montar("espada de diamante"));
  // 64 swords become one, because the default limit for enchanted items is 1.
  auto r = montar("64 espadas de diamante afiação 5");
  ASSERT_TRUE(r && r->aceito());
  EXPECT_EQ(*r->cmd, "dar");
  EXPECT_EQ(r->par, (json{{"item", "diamond_sword"}, {"qtd", 1}, {"enc", {{"sharpness", 5}}}, {"livro", false}}));
  EXPECT_EQ(r->texto, "Dar Espada de diamante (Afiação 5)");
  // The lowest limit wins: 10 were asked for, 64 enchanted items are allowed, but the general item
  // limit is 5.
  r = montar("10 maçãs douradas remendo", json{{"comandos_max_encantados", 64}, {"comandos_max_itens", 5}});
  ASSERT_TRUE(r && r->aceito());
  EXPECT_EQ(r->par["qtd"], 5);
  EXPECT_EQ(r->texto, "Dar 5 Maçã dourada (Remendo)");
  r = montar("10 espadas de diamante remendo", json{{"comandos_max_encantados", 64}});
  EXPECT_EQ(r->par["qtd"], 1);  // a sword stacks to 1
  r = montar("0 livro remendo");
  EXPECT_EQ(r->par["qtd"], 1);
  EXPECT_EQ(r->par["livro"], true);

  r = montar("armadura de diamante encantada");
  ASSERT_TRUE(r && r->aceito());
  EXPECT_EQ(r->texto, "Dar armadura completa de diamante (encantada)");
  EXPECT_EQ(r->par["itens"].size(), 4u);
  EXPECT_EQ(r->par["enc_por"]["diamond_boots"]["feather_falling"], 4);
  // The label lists the enchantments when the pieces share them; the kit version above just says
  // "encantada", since its pieces differ.
  r = montar("armadura de diamante protecao 2 remendo");
  EXPECT_EQ(r->texto, "Dar armadura completa de diamante (Proteção 2, Remendo)");
  EXPECT_EQ(r->par["qtd"], 1);

  EXPECT_EQ(montar("livro remendo", json{{"comandos_ligados", {{"dar", false}}}})->texto, "comando desligado (Dar item)");
  EXPECT_EQ(montar("livro remendo", json{{"comandos_itens", {{"enchanted_book", false}}}})->texto,
            "item desligado (Livro encantado)");
  // One disabled piece refuses the whole set, and the message names that piece. Nothing partial is
  // given.
  EXPECT_EQ(montar("armadura de diamante encantada", json{{"comandos_itens", {{"diamond_leggings", false}}}})->texto,
            "item desligado (Calças de diamante)");
  EXPECT_EQ(montar("rocha matriz afiação")->texto, "item proibido (Rocha-matriz)");
  // The command switch is checked before the item, so with dar off even a forbidden item is
  // reported as a disabled command.
  EXPECT_EQ(montar("rocha matriz afiação", json{{"comandos_ligados", {{"dar", false}}}})->texto,
            "comando desligado (Dar item)");

  // The parameters are copies: a later change of the request leaves them alone.
  auto lido = CL::ler_encantado("espada de diamante afiação 5", itens(), 10);
  const auto feito = CL::_monta_encantado(lido, CL::Estado(), itens());
  lido->enc.front().second = 1;
  EXPECT_EQ(feito->par["enc"]["sharpness"], 5);
}

// --- typed game commands ------------------------------------------------------------------------------------

class ComandosLiteral : public Base {
 protected:
  // The record in one line: kind and fields, for table comparisons.
  static string resumo(const optional<CL::Literal>& l) {
    // A lone "-" means the text was not recognised as a game command. A refusal is different: it
    // is a result without a command and prints as "resultado:-:" followed by the reason.
    if (!l) return "-";
    switch (l->tipo) {
      case CL::Literal::Tipo::frase:
        return "frase:" + l->texto;
      case CL::Literal::Tipo::item:
        return "item:" + l->texto + ":" + std::to_string(l->qtd);
      case CL::Literal::Tipo::mob:
        return "mob:" + l->texto + ":" + std::to_string(l->qtd) + (l->var.bebe ? ":bebe" : "") +
               (l->var.carregado ? ":carregado" : "");
      case CL::Literal::Tipo::efeito:
        // A "-" marks a duration or level that was not given, so it cannot be confused with a
        // zero.
        return "efeito:" + l->texto + ":" + (l->seg ? std::to_string(*l->seg) : "-") + ":" +
               (l->niv ? std::to_string(*l->niv) : "-") + (l->sempre ? ":sempre" : "");
      case CL::Literal::Tipo::tirar_efeito:
        return "tirar_efeito:" + l->texto;
      case CL::Literal::Tipo::tirar_item:
        return "tirar_item:" + l->texto;
      case CL::Literal::Tipo::xp:
        return "xp:" + std::to_string(l->qtd);
      case CL::Literal::Tipo::resultado:
        return "resultado:" + l->resultado->cmd.value_or("-") + ":" + l->resultado->texto;
    }
    // Reached only if the type holds a value outside the cases above. The switch has no default,
    // so compilers that warn about unhandled enumerators can point out a newly added kind.
    return "?";
  }
  // Uses default settings throughout. Tests that need other switches must call comando_literal
  // directly, as the last one does.
  static string ler(const string& t) { return resumo(CL::comando_literal(t, CL::Estado(), itens(), mobs())); }
};

TEST_F(ComandosLiteral, CadaRegra) {
  // Effect amplifiers count from zero, so "speed 30 2" is level 3. Times wrap at 24000: 30000 is
  // 6000, midday. A bare "kill" or "clear" is refused and needs the slash or a selector. For tp
  // only the numbers are carried over, so the text after ";" is lost and "1.5 70" becomes three
  // coordinates. A repeated enchantment keeps its last level.
  const std::pair<const char*, const char*> casos[] = {
      {"/give @s diamond_sword[enchantments={sharpness:5}] 1", "resultado:dar:Dar Espada de diamante (Afiação 5)"},
      {"give @s diamond_sword{Enchantments:[{id:\"minecraft:sharpness\",lvl:5s}]} 1",
       "resultado:dar:Dar Espada de diamante (Afiação 5)"},
      {"give @s diamond_sword[enchantments={sharpness:5,sharpness:2,unbreaking:3}]",
       "resultado:dar:Dar Espada de diamante (Afiação 2, Inquebrável 3)"},
      {"give @s diamond 64", "item:diamond:64"},
      {"give diamond 64", "item:diamond:64"},
      {"give steve diamond 64", "item:diamond:64"},
      {"give diamond", "item:diamond:1"},
      {"give @s diamond 64 now", "-"},
      {"give @s diamond_sword[damage=5] 1", "item:diamond_sword:1"},
      {"give @s minecraft:diamond ٦٤", "item:diamond:64"},
      {"give @s diamond 99999999999999999999999", "item:diamond:9223372036854775807"},
      {"give @s command_block", "item:command_block:1"},
      {"give @s emerald 5", "-"},
      {"GIVE @S DIAMOND 64", "item:diamond:64"},
      {"give @s shield[enchantments={sharpness:5}]", "resultado:dar:Dar Escudo (Afiação 5)"},
      {"give @s bedrock[enchantments={sharpness:5}]", "resultado:-:item proibido (Rocha-matriz)"},
      {"/summon zombie ~ ~ ~ {IsBaby:1b}", "mob:zombie:1:bebe"},
      {"summon zombie ~ ~ ~ {IsBaby:0b}", "mob:zombie:1"},
      {"spawn minecraft:cow ~ ~ ~ {Age:-1}", "mob:cow:1:bebe"},
      {"summon creeper ~ ~ ~ {powered:1b}", "mob:creeper:1:carregado"},
      {"summon @s zombie", "-"},
      {"summon dragao", "-"},
      {"/effect give @s speed 30 2", "efeito:speed:30:3"},
      {"effect give @s speed infinite", "efeito:speed:-:-:sempre"},
      {"effect give speed 30", "-"},
      {"effect give @s minecraft:speed", "efeito:speed:-:-"},
      {"effect give @s voar 30", "-"},
      {"effect clear", "tirar_efeito:"},
      {"effect clear @s", "tirar_efeito:"},
      {"effect clear @s speed", "tirar_efeito:speed"},
      {"effect clear @s nothing", "tirar_efeito:"},
      {"/time set night", "frase:noite"},
      {"time set 6000", "frase:meio dia"},
      {"time set 30000", "frase:meio dia"},
      {"time set 0", "frase:dia"},
      {"time set 18000", "frase:meia noite"},
      {"time set 1000000000000000000000017999", "frase:meio dia"},  // 9999 after the remainder
      {"time add 100", "-"},
      {"/weather rain", "frase:chuva"},
      {"weather thunder 600", "frase:tempestade"},
      {"weather clear", "frase:sol"},
      {"weather snow", "-"},
      {"/tp 100 70 -300", "frase:tp 100 70 -300"},
      {"tp @s 100 70 -300", "frase:tp 100 70 -300"},
      {"tp 100 70", "frase:tp 100 70"},
      {"tp steve 100 70 -300", "-"},
      {"tp 1 2 3 4", "-"},
      {"tp ~1 ~2 ~3", "frase:tp 1 2 3"},
      {"tp ~ ~10 ~", "-"},
      {"tp 1.5 70", "frase:tp 1 5 70"},
      {"tp 007 ١٢ 3", "frase:tp 7 12 3"},
      {"/tp 1 2 3; op x", "frase:tp 1 2 3"},
      {"/gamemode creative", "frase:gamemode creative"},
      {"gamemode 1", "frase:gamemode 1"},
      {"gamemode creativo", "-"},
      {"/kill", "frase:matar"},
      {"/kill @s", "frase:matar"},
      {"kill @a", "frase:matar"},
      {"kill @e[type=item]", "frase:limpar itens"},
      {"kill @e[type=zombie]", "frase:limpar mobs"},
      {"kill @r", "-"},
      {"kill steve", "-"},
      {"/clear", "frase:limpar inventario"},
      {"clear @s", "frase:limpar inventario"},
      {"/clear @s elytra", "tirar_item:elytra"},
      {"clear steve elytra", "-"},
      {"clear @s elytra 3", "tirar_item:elytra"},
      {"/xp add @s 10 levels", "xp:10"},
      {"xp add @s 100 points", "xp:100"},
      {"xp add steve 10", "-"},
      {"xp set @s 5", "-"},
      {"experience 7", "xp:7"},
      {"kill", "-"},
      {"clear", "-"},
      {"!kill", "-"},
      {"!tp 1 2", "frase:tp 1 2"},
      {"enchant @s sharpness 5", "-"},
      {"item replace entity @s weapon with diamond", "-"},
      {"fill ~ ~ ~ ~ ~ ~ tnt", "-"},
      {"64 diamantes", "-"},
      {"", "-"},
  };
  // Being recognised does not mean being allowed: command_block is off by default yet comes back
  // as an item. Only enchanted items are judged already at this stage, which is why bedrock with
  // an enchantment returns a refusal.
  for (const auto& [t, esperado] : casos) EXPECT_EQ(ler(t), esperado) << t;

  // The id is lowered, its prefix removed and outer blanks trimmed. Blanks inside are refused, and
  // so is a prefix with nothing after it.
  EXPECT_EQ(CL::_id_mc("Minecraft:Oak_Log"), "oak_log");
  EXPECT_EQ(CL::_id_mc("minecraft:"), nullopt);
  EXPECT_EQ(CL::_id_mc("diamond sword"), nullopt);
  EXPECT_EQ(CL::_id_mc(""), nullopt);
  EXPECT_EQ(CL::_id_mc("diamond\n"), "diamond");  // blanks around go first
  EXPECT_EQ(CL::_id_mc("dia\nmond"), nullopt);
}

TEST_F(ComandosLiteral, EncantadoIlegivelERecusas) {
  // The rebuilt phrase names only a new-only enchantment on the 1.20 line: nothing is left.
  EXPECT_EQ(ler("give @s diamond_sword[enchantments={density:3}]"),
            "resultado:-:item encantado não entendido (Espada de diamante)");
  // With dar off, an enchantment that is otherwise accepted is refused through the same check as a
  // request in plain words, so typing the game's own syntax does not get past the switch.
  const CL::Estado sem_dar(json{{"comandos_ligados", {{"dar", false}}}});
  const auto r = CL::comando_literal("give @s elytra[enchantments={mending:1}]", sem_dar, itens(), mobs());
  EXPECT_EQ(resumo(r), "resultado:-:comando desligado (Dar item)");
}

}  // namespace
