// Starting kits: vocabulary, cleaning, kits per mode, delivery lines and the ready-made kits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "programa/modos/kits/kits_logica.hpp"

namespace {

namespace DL = programa::drops_logica;
namespace KL = programa::kits_logica;
using nucleo::json;

// The catalogue as it ships (the source copy: the tests need it whatever the build laid out).
const DL::Catalogo& cat() {
  // The static is initialised on the first call, so the JSON is read once per run. It also keeps
  // the catalogue alive, which makes the returned reference and the &cat() pointers passed around
  // below valid in each test.
  static const auto c = DL::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return *c;
}

TEST(KitsVocabulario, GruposSlotsTiersEncantos) {
  // The invented "cooked_anything" shows that an id is classified by its shape, without a
  // catalogue lookup. An axe counts as a tool and not as a weapon, and an id still carrying its
  // "minecraft:" prefix is expected in "util".
  const std::pair<const char*, const char*> grupos[] = {
      {"shield", "armadura"}, {"elytra", "armadura"}, {"turtle_helmet", "armadura"}, {"leather_boots", "armadura"},
      {"arrow", "arco"}, {"firework_rocket", "util"}, {"trident", "arma"}, {"iron_sword", "arma"},
      {"brush", "ferramenta"}, {"iron_axe", "ferramenta"}, {"golden_carrot", "comida"}, {"cooked_anything", "comida"},
      {"iron_ore", "material"}, {"raw_gold", "material"}, {"charcoal", "material"}, {"torch", "util"},
      {"totem_of_undying", "util"}, {"minecraft:bow", "util"}, {"diamond_pickaxe", "ferramenta"}};
  for (const auto& [id, g] : grupos) EXPECT_EQ(KL::grupo_do_item(id), g) << id;

  using S = std::optional<std::pair<std::string, int>>;
  // The pair holds the same place in two notations: the name goes into the item replace command,
  // and the number is matched against Slot in the player's inventory data. comandos_kit needs
  // both.
  EXPECT_EQ(KL::slot_do_item("leather_boots"), (S{{"armor.feet", 100}}));
  EXPECT_EQ(KL::slot_do_item("diamond_chestplate"), (S{{"armor.chest", 102}}));
  // Elytra and chestplates compete for the same slot, which matters when a kit holds both.
  EXPECT_EQ(KL::slot_do_item("elytra"), (S{{"armor.chest", 102}}));
  EXPECT_EQ(KL::slot_do_item("netherite_helmet"), (S{{"armor.head", 103}}));
  EXPECT_EQ(KL::slot_do_item("turtle_helmet"), (S{{"armor.head", 103}}));
  EXPECT_EQ(KL::slot_do_item("iron_leggings"), (S{{"armor.legs", 101}}));
  EXPECT_EQ(KL::slot_do_item("shield"), (S{{"weapon.offhand", -106}}));
  // No slot means that the item is delivered with give into the inventory.
  for (const char* id : {"bow", "totem_of_undying", "golden_apple"}) EXPECT_EQ(KL::slot_do_item(id), std::nullopt);

  using T = std::optional<std::pair<std::string, std::string>>;
  // Splits an id into material and tool type, which lets comandos_kit compare a tool with better
  // ones of its type.
  EXPECT_EQ(KL::_tier_tipo("iron_sword"), (T{{"iron", "sword"}}));
  EXPECT_EQ(KL::_tier_tipo("netherite_axe"), (T{{"netherite", "axe"}}));
  EXPECT_EQ(KL::_tier_tipo("diamond_pickaxe"), (T{{"diamond", "pickaxe"}}));
  // The whole id has to fit: a trailing "_x", a material outside the tool ladder or an item with
  // no material part gives nothing.
  for (const char* id : {"leather_helmet", "trident", "golden_apple", "iron_sword_x", "chainmail_sword"})
    EXPECT_EQ(KL::_tier_tipo(id), std::nullopt) << id;

  // Null and an empty object both give empty text, so the item id stands in the command without
  // any braces.
  EXPECT_EQ(KL::_nbt_ench(json::object()), "");
  EXPECT_EQ(KL::_nbt_ench(json()), "");
  // An unknown enchantment is dropped, yet the list itself is still written because the input was
  // not empty.
  EXPECT_EQ(KL::_nbt_ench(json::parse(R"({"curse_of_vanishing": 1})")), "{Enchantments:[]}");
  // The output follows the order in which the keys were written, not the alphabet: sharpness
  // precedes mending.
  EXPECT_EQ(KL::_nbt_ench(json::parse(R"({"sharpness": 5, "mending": 1})")),
            "{Enchantments:[{id:\"minecraft:sharpness\",lvl:5s},{id:\"minecraft:mending\",lvl:1s}]}");
  // Levels may arrive as decimals or as numeric text and are written as whole numbers, while text
  // that is no number throws.
  EXPECT_EQ(KL::_nbt_ench(json::parse(R"({"unbreaking": 3.0, "mending": "1"})")),
            "{Enchantments:[{id:\"minecraft:unbreaking\",lvl:3s},{id:\"minecraft:mending\",lvl:1s}]}");
  EXPECT_THROW(KL::_nbt_ench(json::parse(R"({"mending": "x"})")), std::invalid_argument);

  auto arm = KL::_armadura("iron", KL::PROT(3));
  ASSERT_EQ(arm.size(), 4u);
  EXPECT_EQ(arm[0]["id"], "iron_helmet");
  EXPECT_EQ(arm[3]["id"], "iron_boots");
  // Lowering the helmet's level must leave the chestplate at 3, which shows that each piece owns
  // its copy of the enchantments.
  arm[0]["ench"]["protection"] = 1;
  EXPECT_EQ(arm[1]["ench"]["protection"], 3);
  EXPECT_EQ(KL::_armadura("leather")[2]["ench"], json::object());
  EXPECT_EQ(KL::E("bread", 5, json::parse(R"({"sharpness": "2"})")).dump(),
            R"({"id":"bread","qtd":5,"ench":{"sharpness":2},"ligado":true})");
  EXPECT_EQ(KL::ENCANTOS.front().id, "protection");
  EXPECT_EQ(KL::ENCANTOS.back().id, "mending");
  EXPECT_EQ(KL::nivel_maximo("sweeping"), 3);
}

// nucleo::ler_json: the settings reader, which takes NaN and Infinity as the stored files may hold them.
json item(const std::string& json_texto) { return nucleo::ler_json(json_texto); }

TEST(KitsLimpeza, Itens) {
  // Cases are passed as raw JSON text so that they can include values which a normal literal could
  // not express, such as a bare Infinity.
  auto limpo = [](const std::string& j) { return KL::limpar_item(item(j), &cat()); };
  struct Qtd {
    const char* valor;
    std::int64_t esperado;
  };
  // Counts are cut to whole numbers and held between 1 and 2304: "12.9" gives 12, -5 gives 1, 5000
  // gives 2304. Infinity follows the same limits by its sign, and a value with no usable number,
  // such as "abc", null or "nan", becomes 1.
  const Qtd qtds[] = {{"\"12.9\"", 12}, {"\"1.5e1\"", 15}, {"0", 1},     {"-5", 1},       {"5000", 2304},
                      {"\"abc\"", 1},  {"true", 1},       {"null", 1},  {"[3]", 1},      {"\"inf\"", 2304},
                      {"\"-inf\"", 1}, {"\"nan\"", 1},    {"Infinity", 2304}, {"7", 7}};
  for (const auto& q : qtds) {
    const auto r = limpo(std::string(R"({"id": "bread", "qtd": )") + q.valor + "}");
    ASSERT_TRUE(r) << q.valor;
    EXPECT_EQ((*r)["qtd"], q.esperado) << q.valor;
  }
  // Items that occupy an armour or offhand slot are forced to a count of one, whatever was asked.
  for (const char* id : {"diamond_chestplate", "elytra", "shield"})
    EXPECT_EQ((*limpo(std::string(R"({"id": ")") + id + R"(", "qtd": 9})"))["qtd"], 1) << id;
  // The game's give takes at most 100 stacks of an item: the count stops there.
  const std::pair<const char*, std::int64_t> teto[] = {{"diamond_sword", 100}, {"ender_pearl", 1600}, {"bread", 2304}};
  // The limit is 100 times the stack size, capped again at 2304: a sword stacks to 1 and gives
  // 100, a pearl to 16 and gives 1600, and bread would reach 6400 but stops at 2304.
  for (const auto& [id, n] : teto) {
    EXPECT_EQ((*limpo(std::string(R"({"id": ")") + id + R"(", "qtd": 2304})"))["qtd"], n) << id;
    // max_qtd_item must report the same limit that the cleaning applies.
    EXPECT_EQ(KL::max_qtd_item(id), n) << id;
  }

  // The item id is lowercased and loses its prefix, but enchantment keys must match exactly, so
  // "minecraft:looting" and "Knockback" are dropped. Levels are cut and capped at each
  // enchantment's maximum: sharpness 9 becomes 5, "2.7" becomes 2 and "inf" on fire_aspect becomes
  // 2. A level of zero or below, or one that is not a number, removes the entry.
  const auto r = limpo(
      R"({"id": "Minecraft:Diamond_Sword", "ench": {"sharpness": 9, "smite": 0, "mending": "1", "unbreaking": "2.7",
          "minecraft:looting": 3, "Knockback": 1, "fire_aspect": "inf", "sweeping": "-inf", "looting": "x"}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dump(),
            R"({"id":"diamond_sword","qtd":1,"ench":{"sharpness":5,"mending":1,"unbreaking":2,"fire_aspect":2},"ligado":true})");
  // Enchantments of the wrong shape are discarded, and the item itself is kept.
  EXPECT_EQ((*limpo(R"({"id": "bread", "ench": [1, 2]})"))["ench"], json::object());
  // Here the whole item is refused: malformed, unknown or empty ids, forbidden items that do exist
  // in the game, and values that are not objects.
  for (const char* ruim : {R"({"id": "diamond sword"})", R"({"id": "pig_spawn_egg"})", R"({"id": "barrier"})",
                           R"({"id": "bedrock"})", R"({"id": "no_such_item"})", R"({"id": ""})", R"({})",
                           R"("bread")", R"([1])"})
    EXPECT_EQ(limpo(ruim), std::nullopt) << ruim;

  // Each fragment is spliced in after the id, so the empty one tests a missing switch, which
  // counts as on. The words for off ignore case and accept "nao" with or without its accent.
  const std::pair<const char*, bool> chaves[] = {
      {"", true},           {R"(, "ligado": true)", true},  {R"(, "ligado": "sim")", true},
      {R"(, "ligado": 1)", true}, {R"(, "ligado": false)", false}, {R"(, "ligado": "False")", false},
      {R"(, "ligado": "0")", false}, {R"(, "ligado": 0)", false}, {R"(, "ligado": "NÃO")", false},
      {R"(, "ligado": "nao")", false}};
  for (const auto& [extra, lig] : chaves)
    EXPECT_EQ((*limpo(std::string(R"({"id": "bread")") + extra + "}"))["ligado"], lig) << extra;
}

// The editor says which counts were cut to what the game accepts, by the item's name.
TEST(KitsLimpeza, AvisoDoLimiteDoJogo) {
  // Four cases, one notice expected. The sword is cut by the 100-stack rule, the pearls fit, the
  // bread is cut by the general 2304 cap, and the elytra is cut to one because it is worn.
  const json bruto = item(R"({"itens": [{"id": "diamond_sword", "qtd": 2304}, {"id": "ender_pearl", "qtd": 20},
                                        {"id": "bread", "qtd": 9999}, {"id": "elytra", "qtd": 5}]})");
  const json limpo = KL::limpar_kit(bruto, &cat());
  // The notice needs both versions, since the cleaned kit alone no longer shows what was asked.
  const auto avisos = KL::avisos_de_limite(bruto, limpo, &cat());
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], cat().nome("diamond_sword") + ": até 100 (o Minecraft não entrega mais de 100 pilhas de uma vez)");
}

TEST(KitsLimpeza, KitsEModos) {
  const auto k = KL::limpar_kit(item(R"({"itens": [{"id": "bread", "qtd": 5}, {"id": "bread", "qtd": 64}]})"), &cat());
  // For a repeated id the first entry wins, so the count stays 5 instead of becoming 64 or 69.
  ASSERT_EQ(k["itens"].size(), 1u);
  EXPECT_EQ(k["itens"][0]["qtd"], 5);
  EXPECT_EQ(k["ligado"], true);

  std::vector<std::string> ids;
  // Sixty distinct, permitted ids are gathered, so that the length limit, and not a refusal or a
  // duplicate, is what shortens the kit below.
  for (const auto& [id, _] : cat().itens())
    if (!cat().proibido(id) && ids.size() < 60) ids.push_back(id);
  json muitos = json::object({{"itens", json::array()}});
  for (const auto& id : ids) muitos["itens"].push_back(json::object({{"id", id}}));
  const auto cortado = KL::limpar_kit(muitos, &cat());
  ASSERT_EQ(cortado["itens"].size(), 48u);
  // The cut keeps the first 48 in their order.
  EXPECT_EQ(cortado["itens"][47]["id"], ids[47]);
  json cinquenta = json::object({{"itens", json::array()}});
  // Barriers stand at positions 3, 13, 23, 33 and 43, so 45 of the 50 entries are valid. Cutting
  // to 48 before filtering would leave 43; the expected 45 shows that refused entries do not use
  // up places.
  for (int i = 0; i < 50; ++i)
    cinquenta["itens"].push_back(json::object({{"id", i % 10 == 3 ? std::string("barrier") : ids[static_cast<std::size_t>(i)]}}));
  EXPECT_EQ(KL::limpar_kit(cinquenta, &cat())["itens"].size(), 45u);

  // The kit's own switch is read differently from an item's: "não" leaves the kit on, whereas 0,
  // "0" and false turn it off. A kit that is not an object counts as on.
  const std::pair<const char*, bool> ligados[] = {{R"({"ligado": "não"})", true}, {R"({"ligado": "0"})", false},
                                                  {R"({"ligado": 0})", false},     {R"({"ligado": false})", false},
                                                  {R"({})", true},                 {R"("x")", true}};
  for (const auto& [kit, lig] : ligados) EXPECT_EQ(KL::limpar_kit(item(kit), &cat())["ligado"], lig) << kit;
  EXPECT_EQ(KL::limpar_kit(item(R"({"ligado": true})"), &cat())["itens"], json::array());

  // Factory kits and saved kits.
  auto kit = [&](const std::string& cfg, const char* modo) { return KL::kit_do_modo(item(cfg), modo, &cat()); };
  // A mode without a factory kit gets an enabled kit with no items, not an error.
  for (const char* modo : {"comandos", "outro_modo"}) {
    EXPECT_EQ(kit("{}", modo).dump(), R"({"ligado":true,"itens":[]})") << modo;
  }
  // The fallback of 0 covers the case where the enchantment is absent altogether.
  auto prot = [](const json& k) { return k["itens"][0]["ench"].value("protection", 0); };
  const auto padrao = kit("{}", "chunks");
  // Four armour pieces and then the pickaxe, which is why the pickaxe is read at index 4.
  ASSERT_EQ(padrao["itens"].size(), 5u);
  EXPECT_EQ(prot(padrao), 2);
  EXPECT_EQ(padrao["itens"][4]["id"], "stone_pickaxe");
  // The level is cut to a whole number and held between 0 and 4, infinities included. Null, NaN
  // and a list are unusable and fall back to the default of 2.
  const std::pair<const char*, int> niveis[] = {{"0", 0},     {"9", 4},      {"-3", 0},   {"\"3\"", 3},
                                                {"\"2.5\"", 2}, {"null", 2}, {"2.9", 2},  {"Infinity", 4},
                                                {"-Infinity", 0}, {"NaN", 2}, {"[1]", 2}};
  for (const auto& [v, n] : niveis) EXPECT_EQ(prot(kit(std::string(R"({"kit_protecao": )") + v + "}", "chunks")), n) << v;
  EXPECT_EQ(kit(R"({"kit_picareta": "Minecraft:Iron_Pickaxe"})", "chunks")["itens"][4]["id"], "iron_pickaxe");
  // An empty, null, false or unknown pickaxe removes that item and leaves the four armour pieces.
  for (const char* v : {R"("")", "null", "false", R"("no_such_pickaxe")"})
    EXPECT_EQ(kit(std::string(R"({"kit_picareta": )") + v + "}", "chunks")["itens"].size(), 4u) << v;
  EXPECT_EQ(kit(R"({"kit_ao_nascer": false})", "chunks")["ligado"], false);
  // The text "false" leaves this switch on, unlike the boolean above it.
  EXPECT_EQ(kit(R"({"kit_ao_nascer": "false"})", "chunks")["ligado"], true);
  EXPECT_EQ(kit(R"({"drops_pao_ao_entrar": 0})", "drops")["ligado"], false);
  EXPECT_EQ(kit("{}", "drops")["itens"][0].dump(), R"({"id":"bread","qtd":64,"ench":{},"ligado":true})");
  const auto ale = kit("{}", "aleatorio");
  ASSERT_EQ(ale["itens"].size(), 9u);
  EXPECT_EQ(ale["itens"][4]["ench"].dump(), R"({"sharpness":4,"unbreaking":3,"mending":1})");
  EXPECT_EQ(ale["itens"][6]["ench"], KL::ARCO_OP());
  // A saved entry of the wrong type is ignored and the factory kit is used. A saved object
  // replaces the factory kit completely, so one with no item list gives an empty kit.
  EXPECT_EQ(kit(R"({"kits": {"chunks": ["x"]}})", "chunks")["itens"].size(), 5u);
  EXPECT_EQ(kit(R"({"kits": {"chunks": {"ligado": true}}})", "chunks")["itens"], json::array());
  EXPECT_EQ(kit(R"({"kits": {"drops": {"itens": [{"id": "stone_pickaxe", "ench": {"unbreaking": 3}}]}}})", "drops")
                .dump(),
            R"({"ligado":true,"itens":[{"id":"stone_pickaxe","qtd":1,"ench":{"unbreaking":3},"ligado":true}]})");
  // Without a catalogue file the cleaning fails loudly; no kit is produced.
  EXPECT_THROW(KL::kit_do_modo(json::object(), "drops"), nucleo::ErroArquivo);
}

TEST(KitsComandos, LinhasDeEntrega) {
  const json capacete = KL::E("netherite_helmet", 1, KL::PROT(3));
  const json kit = json::object({{"ligado", true}, {"itens", json::array({capacete, KL::E("bread", 64)})}});
  // The third argument requests once-only delivery: each line then also requires that the player
  // lacks the qzv_kit_ok tag, and one more line sets it.
  const auto l = KL::comandos_kit(kit, "Nick123", true);
  ASSERT_EQ(l.size(), 3u);
  // The first condition demands a living player without the tag; the second skips the line when
  // slot 103 is occupied, so a helmet already worn is not overwritten.
  EXPECT_EQ(l[0],
            "execute if entity @a[name=Nick123,limit=1,nbt=!{Health:0.0f},tag=!qzv_kit_ok] unless entity "
            "@a[name=Nick123,limit=1,nbt={Inventory:[{Slot:103b}]}] run item replace entity Nick123 armor.head with "
            "minecraft:netherite_helmet{Enchantments:[{id:\"minecraft:protection\",lvl:3s}]}");
  // Holding any bread at all skips the line, so a partial stack is not topped up to 64.
  EXPECT_EQ(l[1],
            "execute if entity @a[name=Nick123,limit=1,nbt=!{Health:0.0f},tag=!qzv_kit_ok] unless entity "
            "@a[name=Nick123,limit=1,nbt={Inventory:[{id:\"minecraft:bread\"}]}] run give Nick123 minecraft:bread 64");
  // The tag has to be set last. Set earlier, it would make the conditions of the remaining lines
  // fail and the player would miss those items.
  EXPECT_EQ(l[2], "execute if entity @a[name=Nick123,limit=1,nbt=!{Health:0.0f},tag=!qzv_kit_ok] run tag Nick123 add "
                  "qzv_kit_ok");
  // Removing the tag makes the player eligible for the next delivery.
  EXPECT_EQ(KL::comando_liberar_kit("Nick123"), "tag Nick123 remove qzv_kit_ok");

  // A Bedrock gamertag with a blank is the player's name, quoted wherever it stands.
  const auto g = KL::comandos_kit(json::object({{"itens", json::array({KL::E("shield")})}}), "Nick 123");
  // Without the third argument there is no closing tag line, and the condition below has no tag
  // clause.
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0], "execute if entity @a[name=\"Nick 123\",limit=1,nbt=!{Health:0.0f}] unless entity "
                  "@a[name=\"Nick 123\",limit=1,nbt={Inventory:[{Slot:-106b}]}] run item replace entity \"Nick 123\" "
                  "weapon.offhand with minecraft:shield");
  EXPECT_EQ(KL::comando_liberar_kit("Nick 123"), "tag \"Nick 123\" remove qzv_kit_ok");
  // No name, and no text that a command would read as its own syntax.
  const std::string longo(33, 'a');
  EXPECT_EQ(KL::comando_liberar_kit("ab"), "tag ab remove qzv_kit_ok");  // the console takes short names
  // Each of these names is rejected for its own reason: the placeholder, a quote, a bracket, a
  // double blank, a newline, emptiness and a length of 33. The commands then fall back to
  // @a[limit=1] and carry no part of the name.
  for (const char* nome : {"SEU_NICK_AQUI", "Nick\" @a", "Nick 123]", "Nick  123", "Nick\n123", "", longo.c_str()}) {
    const auto s = KL::comandos_kit(json::object({{"itens", json::array({KL::E("shield")})}}), nome);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0],
              "execute if entity @a[limit=1,nbt=!{Health:0.0f}] unless entity @a[limit=1,nbt={Inventory:[{Slot:-106b}]}] "
              "run item replace entity @a[limit=1] weapon.offhand with minecraft:shield")
        << nome;
    EXPECT_EQ(KL::comando_liberar_kit(nome), "tag @a[limit=1] remove qzv_kit_ok");
  }
  // Blanks around the name are trimmed. Comparing the position with the length of the expected
  // prefix proves that the give directly follows both conditions, with nothing in between.
  EXPECT_EQ(KL::comandos_kit(json::object({{"itens", json::array({KL::E("bow")})}}), "  Ana_B  ")[0].find("give Ana_B "),
            std::string("execute if entity @a[name=Ana_B,limit=1,nbt=!{Health:0.0f}] unless entity "
                        "@a[name=Ana_B,limit=1,nbt={Inventory:[{id:\"minecraft:bow\"}]}] run ")
                .size());

  // Counts the "unless entity" conditions in the item's line; at(0) throws if the item yields no
  // line at all.
  auto clausulas = [](const std::string& id) {
    const auto v = KL::comandos_kit(json::object({{"itens", json::array({KL::E(id)})}}));
    std::size_t n = 0;
    for (std::size_t p = 0; (p = v.at(0).find("unless entity", p)) != std::string::npos; ++p) ++n;
    return n;
  };
  // There is one condition for the tool itself and one for each better tool of its type, so nobody
  // holding a better one receives a lesser one. Netherite, at the top, has 1; stone has 4, golden
  // 5 and wooden 6.
  EXPECT_EQ(clausulas("stone_pickaxe"), 4u);
  EXPECT_EQ(clausulas("golden_pickaxe"), 5u);
  EXPECT_EQ(clausulas("wooden_pickaxe"), 6u);
  EXPECT_EQ(clausulas("netherite_sword"), 1u);
  // The item's own id is checked first, and the next step up from golden is stone.
  EXPECT_NE(KL::comandos_kit(json::object({{"itens", json::array({KL::E("golden_sword")})}}))[0].find(
                "{id:\"minecraft:golden_sword\"}]}] unless entity @a[limit=1,nbt={Inventory:[{id:\"minecraft:stone_sword\""),
            std::string::npos);

  EXPECT_TRUE(KL::comandos_kit(json()).empty());
  // With nothing to deliver, the tag line is left out too, so the player is not marked as served.
  // A kit whose sole item is switched off behaves the same.
  EXPECT_TRUE(KL::comandos_kit(json::object(), "Nick123", true).empty());
  EXPECT_TRUE(KL::comandos_kit(json::object({{"itens", json::array({KL::E("bread", 1, json(), false)})}}), "", true).empty());
  // Both pieces get a line that tests slot 102. Run in order, the first fills the slot and the
  // second is then skipped, so the order within the kit decides which one is worn.
  const auto peito = KL::comandos_kit(json::object({{"itens", json::array({KL::E("diamond_chestplate"), KL::E("elytra")})}}));
  ASSERT_EQ(peito.size(), 2u);
  EXPECT_NE(peito[0].find("{Slot:102b}"), std::string::npos);
  EXPECT_NE(peito[1].find("{Slot:102b}"), std::string::npos);
  // The empty list stays in the command, and the count still follows it.
  EXPECT_NE(KL::comandos_kit(json::object({{"itens", json::array({KL::E("bow", 1, json::parse(R"({"x": 1})"))})}}))[0].find(
                "minecraft:bow{Enchantments:[]} 1"),
            std::string::npos);
  // An id of text that breaks the naming rules is skipped silently, while wrong types, as in the
  // cases below, throw.
  EXPECT_TRUE(KL::comandos_kit(json::object({{"itens", json::array({KL::E("Bad-Id")})}})).empty());
  EXPECT_THROW(KL::comandos_kit(json::array()), std::invalid_argument);
  EXPECT_THROW(KL::comandos_kit(json::parse(R"({"itens": [5]})")), std::invalid_argument);
  EXPECT_THROW(KL::comandos_kit(json::parse(R"({"itens": [{"id": 5}]})")), std::invalid_argument);
  EXPECT_THROW(KL::comandos_kit(json::parse(R"({"itens": [{"id": "bread", "qtd": "x"}]})")), std::invalid_argument);
}

TEST(KitsPresets, CentoESete) {
  const json p = KL::presets();
  ASSERT_EQ(p.size(), 107u);
  EXPECT_EQ(p.front()["id"], "armadura_leather");
  EXPECT_EQ(p.back()["id"], "tema_netherite");
  std::set<std::string> ids;
  std::map<std::string, int> por_cat;
  // Tracks the largest preset, which is checked later and stays well under the 48 items that
  // limpar_kit keeps.
  std::size_t mais_itens = 0;
  for (const auto& x : p) {
    ids.insert(x["id"].get<std::string>());
    ++por_cat[x["cat"].get<std::string>()];
    mais_itens = std::max(mais_itens, x["itens"].size());
    // One name for each of the three languages: pt, en and es.
    ASSERT_EQ(x["nome"].size(), 3u);
    // Every preset survives the cleaning unchanged with the shipped catalogue.
    json kit = json::object({{"ligado", true}, {"itens", x["itens"]}});
    EXPECT_EQ(KL::limpar_kit(kit, &cat()), kit) << x["id"];
  }
  // A set drops repeats, so an equal size proves that the ids are unique.
  EXPECT_EQ(ids.size(), 107u);
  // The eight categories add up to the 107 presets, so adding a preset means changing its category
  // count here as well as the totals.
  EXPECT_EQ(por_cat, (std::map<std::string, int>{{"armadura", 17}, {"ferramenta", 11}, {"arma", 10}, {"arco", 6},
                                                  {"comida", 16}, {"material", 14}, {"util", 26}, {"tema", 7}}));
  EXPECT_EQ(mais_itens, 12u);
  // Returns a copy, or null when the id is unknown, in which case the comparisons below fail.
  auto achar = [&](const std::string& id) -> json {
    for (const auto& x : p)
      if (x["id"] == id) return x;
    return json();
  };
  EXPECT_EQ(achar("armadura_chainmail")["nome"].dump(),
            R"({"pt":"Armadura de Cota de malha","en":"Chainmail armor","es":"Armadura de Cota de malla"})");
  EXPECT_EQ(achar("ferramentas_golden")["nome"]["pt"], "Picareta, machado e pá de Ouro");
  EXPECT_EQ(achar("ferramentas_golden")["nome"]["en"], "Golden pickaxe, axe and shovel");
  EXPECT_EQ(achar("util_water_bucket")["nome"]["pt"], "Balde de água");
  EXPECT_EQ(achar("util_obsidian")["nome"]["pt"], "Obsidiana (portal) ×14");
  // A count above one appears in the name itself and has to agree with the item's qtd, as the
  // golden apple case checks for both.
  EXPECT_EQ(achar("util_ender_pearl")["nome"]["pt"], "Pérolas do Ender ×16");
  EXPECT_EQ(achar("comida_enchanted_golden_apple")["nome"]["pt"], "Maçã dourada encantada ×8");
  EXPECT_EQ(achar("comida_enchanted_golden_apple")["itens"][0]["qtd"], 8);
  EXPECT_EQ(achar("minerio_redstone")["nome"].dump(), R"({"pt":"Redstone ×64","en":"Redstone ×64","es":"Redstone ×64"})");
  EXPECT_EQ(achar("armadura_diamond_p3")["nome"]["en"], "Diamond armor (Protection III)");
  // One arrow is enough because the bow carries infinity.
  EXPECT_EQ(achar("arco_op")["itens"].dump(),
            R"([{"id":"bow","qtd":1,"ench":{"power":5,"punch":2,"flame":1,"infinity":1,"unbreaking":3,"mending":1},"ligado":true},)"
            R"({"id":"arrow","qtd":1,"ench":{},"ligado":true}])");
  const json arqueiro = achar("tema_arqueiro")["itens"];
  ASSERT_EQ(arqueiro.size(), 7u);
  EXPECT_EQ(arqueiro[0]["id"], "leather_helmet");
  EXPECT_EQ(arqueiro[3]["ench"], KL::PROT(2));
  // The archer theme reuses the bow from arco_op, so a change to that bow has to show up in both
  // presets.
  EXPECT_EQ(arqueiro[4], achar("arco_op")["itens"][0]);
  EXPECT_EQ(arqueiro[6].dump(), R"({"id":"cooked_beef","qtd":32,"ench":{},"ligado":true})");

  // Nothing shared: a change in one result or one piece leaves the rest alone.
  json a = KL::presets();
  // The edit touches one piece in one result; the next piece and a fresh call must both still read
  // 3.
  a[5]["itens"][0]["ench"]["protection"] = 1;
  EXPECT_EQ(a[5]["itens"][1]["ench"]["protection"], 3);
  EXPECT_EQ(KL::presets()[5]["itens"][0]["ench"]["protection"], 3);

  const json c = KL::catalogo_painel(&cat());
  // The panel data is the same with or without a catalogue.
  EXPECT_EQ(c, KL::catalogo_painel());
  std::vector<std::string> chaves;
  for (const auto& [k, _] : c.items()) chaves.push_back(k);
  // The comparison includes order, so the keys must come out in the order in which they were
  // inserted.
  EXPECT_EQ(chaves, (std::vector<std::string>{"presets", "preset_cats", "encantos", "grupos", "max_itens", "max_qtd"}));
  // These are the limits that the cleaning enforces, handed to the panel so that both sides agree.
  EXPECT_EQ(c["max_itens"], 48);
  EXPECT_EQ(c["max_qtd"], 2304);
  EXPECT_EQ(c["preset_cats"].size(), 8u);
  EXPECT_EQ(c["preset_cats"].items().begin().key(), "armadura");
  EXPECT_EQ(c["encantos"].size(), 37u);
  EXPECT_EQ(c["encantos"]["protection"].dump(), R"({"pt":"Proteção","en":"Protection","es":"Protección","max":4})");
  EXPECT_EQ(c["encantos"]["mending"]["max"], 1);
  EXPECT_EQ(c["grupos"].size(), 7u);

  // Without a catalogue, or for an item it does not list, the id itself serves as the name.
  // Portuguese is the default and also the fallback for a language without a translation, such as
  // "fr".
  EXPECT_EQ(KL::nome_item(nullptr, "diamond"), "diamond");
  EXPECT_EQ(KL::nome_item(&cat(), "diamond"), "Diamante");
  EXPECT_EQ(KL::nome_item(&cat(), "diamond", "en"), "Diamond");
  EXPECT_EQ(KL::nome_item(&cat(), "diamond", "fr"), "Diamante");
  EXPECT_EQ(KL::nome_item(&cat(), "not_an_item"), "not_an_item");
}

}  // namespace
