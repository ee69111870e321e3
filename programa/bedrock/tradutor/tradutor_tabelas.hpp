// What the translator knows of the two editions: Java Edition names with their Bedrock
// counterparts, the names Bedrock lacks, the commands skipped or refused with their reasons, and
// the translator of each command. Java Edition ids are written without "minecraft:" unless a row
// says otherwise; a row with no Bedrock value means the name is known and has no counterpart.
#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "programa/bedrock/tradutor/tradutor_interno.hpp"

namespace programa::bedrock::tradutor {

using Nome = std::optional<std::string_view>;
using Par = std::pair<std::string_view, Nome>;
using ParFixo = std::pair<std::string_view, std::string_view>;

// Java Edition entity id -> Bedrock entity id.
inline constexpr std::array<Par, 16> ENTIDADE_JAVA{{
    {"end_crystal", "ender_crystal"},
    {"experience_orb", "xp_orb"},
    {"firework_rocket", "fireworks_rocket"},
    {"eye_of_ender", "eye_of_ender_signal"},
    {"evoker", "evocation_illager"},
    {"potion", "splash_potion"},
    {"snow_golem", "snow_golem"},
    {"tnt", "tnt"},
    {"illusioner", std::nullopt},
    {"giant", std::nullopt},
    {"falling_block", std::nullopt},
    {"item", std::nullopt},
    {"item_display", std::nullopt},
    {"block_display", std::nullopt},
    {"text_display", std::nullopt},
    {"interaction", std::nullopt},
}};

// Java Edition effects Bedrock does not have.
inline constexpr std::array<std::string_view, 3> EFEITOS_SEM_BEDROCK{"glowing", "luck", "unluck"};

// Java Edition enchantment -> Bedrock enchantment; a name without a row is the same on Bedrock.
inline constexpr std::array<Par, 4> ENCANTO_JAVA{{
    {"binding_curse", "binding"},
    {"vanishing_curse", "vanishing"},
    {"sweeping", std::nullopt},
    {"sweeping_edge", std::nullopt},
}};

// Java Edition slot of "item replace" -> slot name (the word add-on orders carry in sl and sv).
inline constexpr std::array<ParFixo, 7> ESPACO_JAVA{{
    {"armor.head", "cabeca"},
    {"armor.chest", "peito"},
    {"armor.legs", "pernas"},
    {"armor.feet", "pes"},
    {"weapon.mainhand", "mao"},
    {"weapon", "mao"},
    {"weapon.offhand", "mao2"},
}};

// Slot name -> Bedrock slot of "replaceitem".
inline constexpr std::array<ParFixo, 6> ESPACO_BEDROCK{{
    {"cabeca", "slot.armor.head"},
    {"peito", "slot.armor.chest"},
    {"pernas", "slot.armor.legs"},
    {"pes", "slot.armor.feet"},
    {"mao", "slot.weapon.mainhand"},
    {"mao2", "slot.weapon.offhand"},
}};

// Inventory slot number of a selector's NBT test -> slot name (the main hand has no number).
inline constexpr std::array<ParFixo, 5> SLOT_NUMERO{{
    {"103", "cabeca"},
    {"102", "peito"},
    {"101", "pernas"},
    {"100", "pes"},
    {"-106", "mao2"},
}};

// Java Edition dimension -> the name the add-on's conditions and tpal use.
inline constexpr std::array<ParFixo, 7> DIMENSAO{{
    {"minecraft:overworld", "overworld"},
    {"overworld", "overworld"},
    {"minecraft:the_nether", "nether"},
    {"the_nether", "nether"},
    {"nether", "nether"},
    {"minecraft:the_end", "the_end"},
    {"the_end", "the_end"},
}};

// Text colour name -> the formatting code after "§".
inline constexpr std::array<ParFixo, 16> CORES{{
    {"black", "0"},     {"dark_blue", "1"}, {"dark_green", "2"},   {"dark_aqua", "3"},
    {"dark_red", "4"},  {"dark_purple", "5"}, {"gold", "6"},       {"gray", "7"},
    {"dark_gray", "8"}, {"blue", "9"},      {"green", "a"},        {"aqua", "b"},
    {"red", "c"},       {"light_purple", "d"}, {"yellow", "e"},    {"white", "f"},
}};

// The game rules Bedrock knows, in lower case.
inline constexpr std::array<std::string_view, 37> REGRAS_BEDROCK{
    "commandblockoutput", "commandblocksenabled", "dodaylightcycle", "doentitydrops",
    "dofiretick", "doimmediaterespawn", "doinsomnia", "domobloot",
    "domobspawning", "dotiledrops", "doweathercycle", "drowningdamage",
    "falldamage", "firedamage", "freezedamage", "functioncommandlimit",
    "keepinventory", "locatorbar", "maxcommandchainlength", "mobgriefing",
    "naturalregeneration", "playerssleepingpercentage", "projectilescanbreakblocks", "pvp",
    "randomtickspeed", "recipesunlock", "respawnblocksexplode", "sendcommandfeedback",
    "showbordereffect", "showcoordinates", "showdaysplayed", "showdeathmessages",
    "showrecipemessages", "showtags", "spawnradius", "tntexplodes",
    "tntexplosiondropdecay",
};

// Java Edition sound event (without namespace) -> Bedrock sound.
inline constexpr std::array<ParFixo, 23> SONS{{
    {"block.note_block.pling", "note.pling"},
    {"block.note_block.bell", "note.bell"},
    {"block.note_block.harp", "note.harp"},
    {"entity.generic.explode", "random.explode"},
    {"entity.player.levelup", "random.levelup"},
    {"entity.experience_orb.pickup", "random.orb"},
    {"entity.tnt.primed", "random.fuse"},
    {"block.anvil.land", "random.anvil_land"},
    {"entity.ender_dragon.growl", "mob.enderdragon.growl"},
    {"entity.wither.spawn", "mob.wither.spawn"},
    {"entity.lightning_bolt.thunder", "ambient.weather.thunder"},
    {"entity.firework_rocket.launch", "firework.launch"},
    {"entity.firework_rocket.blast", "firework.blast"},
    {"ui.toast.challenge_complete", "random.toast"},
    {"entity.villager.no", "mob.villager.no"},
    {"entity.villager.yes", "mob.villager.yes"},
    {"entity.cat.ambient", "mob.cat.meow"},
    {"entity.chicken.egg", "mob.chicken.plop"},
    {"block.chest.open", "random.chestopen"},
    {"entity.item.pickup", "random.pop"},
    {"entity.player.burp", "random.burp"},
    {"entity.enderman.teleport", "mob.endermen.portal"},
    {"block.bell.use", "block.bell.hit"},
}};

// Java Edition potion (without namespace) -> the Bedrock data value of potion, splash_potion and
// lingering_potion: Bedrock tells potions apart by that number alone.
inline constexpr std::array<std::pair<std::string_view, int>, 45> POCAO_JAVA{{
    {"water", 0},
    {"mundane", 1},
    {"thick", 3},
    {"awkward", 4},
    {"night_vision", 5},
    {"long_night_vision", 6},
    {"invisibility", 7},
    {"long_invisibility", 8},
    {"leaping", 9},
    {"long_leaping", 10},
    {"strong_leaping", 11},
    {"fire_resistance", 12},
    {"long_fire_resistance", 13},
    {"swiftness", 14},
    {"long_swiftness", 15},
    {"strong_swiftness", 16},
    {"slowness", 17},
    {"long_slowness", 18},
    {"water_breathing", 19},
    {"long_water_breathing", 20},
    {"healing", 21},
    {"strong_healing", 22},
    {"harming", 23},
    {"strong_harming", 24},
    {"poison", 25},
    {"long_poison", 26},
    {"strong_poison", 27},
    {"regeneration", 28},
    {"long_regeneration", 29},
    {"strong_regeneration", 30},
    {"strength", 31},
    {"long_strength", 32},
    {"strong_strength", 33},
    {"weakness", 34},
    {"long_weakness", 35},
    {"turtle_master", 37},
    {"long_turtle_master", 38},
    {"strong_turtle_master", 39},
    {"slow_falling", 40},
    {"long_slow_falling", 41},
    {"strong_slowness", 42},
    {"wind_charged", 43},
    {"weaving", 44},
    {"oozing", 45},
    {"infested", 46},
}};
inline constexpr std::array<std::string_view, 3> ITENS_POCAO{"potion", "splash_potion", "lingering_potion"};

// Java Edition structure or structure tag (without "#" and namespace) -> the Bedrock name that
// locate takes. A structure outside the table is refused: Bedrock has no id of the same meaning.
inline constexpr std::array<ParFixo, 31> ESTRUTURA_JAVA{{
    {"village", "village"},
    {"village_plains", "village"},
    {"village_desert", "village"},
    {"village_savanna", "village"},
    {"village_snowy", "village"},
    {"village_taiga", "village"},
    {"pillager_outpost", "pillager_outpost"},
    {"mansion", "mansion"},
    {"stronghold", "stronghold"},
    {"monument", "monument"},
    {"mineshaft", "mineshaft"},
    {"mineshaft_mesa", "mineshaft"},
    {"shipwreck", "shipwreck"},
    {"shipwreck_beached", "shipwreck"},
    {"buried_treasure", "buried_treasure"},
    {"ruined_portal", "ruined_portal"},
    {"ruined_portal_desert", "ruined_portal"},
    {"ruined_portal_jungle", "ruined_portal"},
    {"ruined_portal_mountain", "ruined_portal"},
    {"ruined_portal_nether", "ruined_portal"},
    {"ruined_portal_ocean", "ruined_portal"},
    {"ruined_portal_swamp", "ruined_portal"},
    {"ocean_ruin", "ocean_ruins"},
    {"ocean_ruin_cold", "ocean_ruins"},
    {"ocean_ruin_warm", "ocean_ruins"},
    {"fortress", "fortress"},
    {"bastion_remnant", "bastion_remnant"},
    {"end_city", "end_city"},
    {"ancient_city", "ancient_city"},
    {"trail_ruins", "trail_ruins"},
    {"trial_chambers", "trial_chambers"},
}};

// Commands that only decorate or manage the Java Edition world: skipped, counted as done.
inline constexpr std::array<std::string_view, 20> IGNORAR_CMD{
    "advancement", "bossbar", "datapack", "debug", "defaultgamemode", "forceload", "jfr",
    "particle", "perf", "publish", "recipe", "reload", "save-all", "save-off", "save-on",
    "stopsound", "team", "tick", "trigger", "waypoint",
};

// Commands without a Bedrock form, with the reason the refusal carries.
inline constexpr std::array<ParFixo, 19> NAO_CMD{{
    {"attribute", "atributos"},
    {"item", "item (só 'item replace' existe)"},
    {"loot", "loot"},
    {"function", "funções do Java"},
    {"schedule", "agendar"},
    {"spectate", "espectar"},
    {"ride", "montar"},
    {"return", "return"},
    {"random", "random"},
    {"place", "place"},
    {"fillbiome", "fillbiome"},
    {"worldborder", "borda do mundo"},
    {"data", "data"},
    {"rotate", "rotate"},
    {"damage_type", "dano"},
    {"transfer", "transfer"},
    {"dialog", "dialog"},
    {"test", "test"},
    {"version", "version"},
}};

// Subcommands of execute that Bedrock takes as they are, with the words that follow each.
inline constexpr std::array<std::pair<std::string_view, int>, 4> EXEC_SIMPLES{{
    {"anchored", 1},
    {"align", 1},
    {"rotated", 2},
    {"facing", 3},
}};

// Command name (lower case) -> its translator; "execute" has no row (it builds its own prefix).
inline constexpr std::array<std::pair<std::string_view, Tradutor>, 36> TRADUTORES{{
    {"summon", _summon},
    {"give", _give},
    {"effect", _effect},
    {"tellraw", _tellraw},
    {"title", _title},
    {"tp", _tp},
    {"teleport", _tp},
    {"kill", _kill},
    {"clear", _clear},
    {"xp", _xp},
    {"experience", _xp},
    {"gamerule", _gamerule},
    {"time", _time},
    {"weather", _weather},
    {"difficulty", _difficulty},
    {"gamemode", _gamemode},
    {"say", _say},
    {"tell", _tell},
    {"msg", _tell},
    {"w", _tell},
    {"me", _me},
    {"playsound", _playsound},
    {"scoreboard", _scoreboard},
    {"tag", _tag},
    {"fill", _fill},
    {"setblock", _setblock},
    {"clone", _clone},
    {"spreadplayers", _spreadplayers},
    {"damage", _damage},
    {"enchant", _enchant},
    {"spawnpoint", _spawnpoint},
    {"setworldspawn", _setworldspawn},
    {"seed", _seed},
    {"locate", _locate},
    {"testfor", _testfor},
    {"list", _list},
}};

// ---- looking rows up

// The row of `chave`, or nullptr.
template <class Tabela>
constexpr auto linha_de(const Tabela& t, std::string_view chave) -> decltype(&t[0]) {
  for (const auto& l : t)
    if (l.first == chave) return &l;
  return nullptr;
}

template <class Tabela>
constexpr bool contem(const Tabela& t, std::string_view nome) {
  for (const auto& n : t)
    if (n == nome) return true;
  return false;
}

}  // namespace programa::bedrock::tradutor
