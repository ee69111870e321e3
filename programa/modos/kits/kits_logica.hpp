// Starting kits: one kit per chat mode, given to the player on entering a world or after dying, and
// only what the player lacks. Pure: records in, records and command lines out. Kit records are
// the JSON the panel posts and config.json keeps:
//   item: {"id": "diamond_sword", "qtd": 1, "ench": {"sharpness": 5}, "ligado": true}
//   kit:  {"ligado": true, "itens": [item, ...]}
//
//   auto kit = kits_logica::kit_do_modo(cfg, "chunks");                   // cleaned, ready to give
//   auto linhas = kits_logica::comandos_kit(kit, "Nick123", true);        // once per entry/death
//   kits_logica::comando_liberar_kit("Nick123");                          // "tag Nick123 remove qzv_kit_ok"
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.hpp"

namespace programa::drops_logica {
class Catalogo;
}

namespace programa::kits_logica {

using nucleo::json;

// --- vocabulary ------------------------------------------------------------------------------------

struct Nomes3 {
  std::string_view pt, en, es;
};
struct Grupo {
  std::string_view chave;
  Nomes3 nomes;
};
struct Encanto {
  std::string_view id;
  Nomes3 nomes;
  int max;
};

extern const std::array<std::string_view, 6> TIERS;
extern const std::array<Grupo, 7> GRUPOS;
extern const std::array<Encanto, 37> ENCANTOS;
// The highest level of an enchantment id of ENCANTOS, or none.
std::optional<int> nivel_maximo(std::string_view encanto);

// A kit item record. Levels are made whole numbers (a text of digits gives its number); a level
// that cannot be converted throws std::invalid_argument.
json E(std::string_view iid, std::int64_t qtd = 1, const json& ench = json(), bool ligado = true);
json _ench(const json& ench);
json PROT(int n);
// The four armour pieces of a material (helmet, chestplate, leggings, boots), each with its own map.
json _armadura(std::string_view material, const json& ench = json());

// Panel group of an item: one of the GRUPOS keys.
std::string grupo_do_item(std::string_view iid);
// (slot name, Inventory slot number) of a worn or off-hand item, or none.
std::optional<std::pair<std::string, int>> slot_do_item(std::string_view iid);
// (tier, kind) of a tiered tool or sword ("stone_pickaxe" -> stone, pickaxe), or none.
std::optional<std::pair<std::string, std::string>> _tier_tipo(std::string_view iid);
// {Enchantments:[{id:"minecraft:sharpness",lvl:5s},...]} of the entries found in ENCANTOS; empty
// for an absent or empty map. Throws std::invalid_argument for a level that is not a whole number.
std::string _nbt_ench(const json& ench);

// --- kits per mode ---------------------------------------------------------------------------------

extern const std::array<std::string_view, 4> MODOS;
inline constexpr int MAX_ITENS = 48;
inline constexpr std::int64_t MAX_QTD = 2304;
// The game's give hands out at most this many stacks of an item at once (a larger count is refused
// whole), so a kit line holds at most that many: 100 swords, 1,600 ender pearls, 2,304 stones.
inline constexpr std::int64_t MAX_PILHAS_GIVE = 100;
std::int64_t max_qtd_item(std::string_view iid);

// The kit that applies to the mode now: the saved one under `kits`, else the factory kit; cleaned
// with the given item catalogue, else the shared one (whose load failure is thrown).
json kit_do_modo(const json& cfg, std::string_view modo, const drops_logica::Catalogo* cat = nullptr);
// The factory kit of a mode, not cleaned.
json padrao_do_modo(std::string_view modo, const json& cfg = json());
// A posted kit cleaned: known, allowed items only, counts 1..max_qtd_item (1 for worn items), levels
// bounded, first of each id kept, at most MAX_ITENS items. Without a catalogue, the shared one.
json limpar_kit(const json& raw, const drops_logica::Catalogo* cat = nullptr);
std::optional<json> limpar_item(const json& x, const drops_logica::Catalogo* cat = nullptr);
// What the editor tells the streamer about the counts the cleaning cut to the game's limit, one
// Portuguese line per item ("Espada de diamante: até 100 (...)").
std::vector<std::string> avisos_de_limite(const json& raw, const json& limpo,
                                          const drops_logica::Catalogo* cat = nullptr);

// --- delivery commands -----------------------------------------------------------------------------

inline constexpr std::string_view TAG_KIT = "qzv_kit_ok";

// The valid player name (drops_logica::nome_jogador_ok), or the empty text.
std::string _nome_ok(std::string_view jogador);
// "@a[name=NAME,limit=1,EXTRA]" or "@a[limit=1,EXTRA]".
std::string _selecao(std::string_view jogador, std::string_view extra = "");
// The lines that give the player what the kit has and the player lacks, alive only; with
// `uma_vez`, once until the release line runs. Throws std::invalid_argument for a kit that is not a
// map, an item that is not a map or has no text id, a count or level that is not a whole number.
std::vector<std::string> comandos_kit(const json& kit, std::string_view jogador = "", bool uma_vez = false);
std::string comando_liberar_kit(std::string_view jogador = "");

// --- presets and the panel catalogue --------------------------------------------------------------

json ESPADA_OP();
json PIC_OP();
json ARCO_OP();
// The 107 ready-made kits, built anew at every call.
json presets();
json catalogo_painel(const drops_logica::Catalogo* cat = nullptr);
// The item's name in the language, or the id when the lookup fails in any way.
std::string nome_item(const drops_logica::Catalogo* cat, std::string_view iid, std::string_view idioma = "pt");

}  // namespace programa::kits_logica
