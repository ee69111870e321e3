// The allow-list of the Commands-mode builder: one pattern per shape of line it may write, for any
// player name it accepts and any viewer name after cleaning. Shared by the fuzz target and the
// hostile-chat test, so both hold the builder to the same shapes.
#pragma once
#include <string>
#include <vector>

#include "nucleo/regex.hpp"

namespace comandos_linhas {

// Every line shape the builder can write, for any player name it accepts and any cleaned nick.
inline bool permitida(const std::string& l) {
  static const std::vector<nucleo::Regex> formas = [] {
    const std::string id = "[a-z0-9_]+", n = "-?[0-9]+";
    // The streamer's name in its one command form (a gamertag with blanks quoted), or any player.
    const std::string p = "(?:[A-Za-z0-9_]{1,32}|\"[A-Za-z0-9_]+(?: [A-Za-z0-9_]+)+\"|@a\\[limit=1\\])";
    const std::string em = "execute as " + p + " at @s run ", ex = "execute as " + p + " at @s ";
    const std::string enc120 = "\\{(?:Stored)?Enchantments:\\[(?:\\{id:\"minecraft:[a-z_]+\",lvl:[0-9]+s\\},?)*\\]\\}";
    const std::string enc26 = "\\[minecraft:(?:stored_)?enchantments=\\{(?:\"minecraft:[a-z_]+\":[0-9]+,?)*\\}\\]";
    const std::string poc = "(?:\\{Potion:\"minecraft:[a-z_]+\"\\}|\\[minecraft:potion_contents=\\{potion:\"minecraft:[a-z_]+\"\\}\\])";
    const std::string nome = "[^\"'\\\\{}\\[\\]\\x00-\\x1f\\x7f]{1,24}";
    std::vector<std::string> f = {
        "give " + p + " minecraft:" + id + "(?:" + enc120 + "|" + enc26 + "|" + poc + ")? [0-9]+",
        em + "summon minecraft:item ~ ~1 ~ \\{Item:\\{id:\"minecraft:" + id +
            "\",(?:Count:[0-9]+b(?:,tag:\\{Potion:\"minecraft:[a-z_]+\"\\})?|count:[0-9]+(?:,components:\\{\"minecraft:potion_contents\":\\{potion:\"minecraft:[a-z_]+\"\\}\\})?)\\},PickupDelay:20s\\}",
        em + "summon minecraft:" + id + " ~" + n + " ~ ~" + n +
            " \\{CustomName:(?:'\\{\"text\":\"" + nome + "\"\\}'|\"" + nome +
            "\"),CustomNameVisible:1b(?:,(?:Size:1|IsImmuneToZombification:1b|IsBaby:1b|powered:1b))*\\}",
        ex + "if dimension minecraft:overworld run spreadplayers (?:0 0 1 [0-9]+|" + n + " " + n + " 0 1) false @s",
        ex + "unless dimension minecraft:overworld run tp @s " + n + " ~ " + n,
        em + "tp @s " + n + " " + n + " " + n,
        em + "tp @s \\^ \\^ \\^" + n,
        "effect give " + p + " minecraft:" + id + " [0-9]+ [0-9]+ (?:false|true)",
        "xp add " + p + " [0-9]+ levels",
        em + "kill @e\\[type=minecraft:item,distance=\\.\\.128\\]",
        ex + "as @e\\[(?:type=!minecraft:" + id + ",)+distance=\\.\\.64,tag=!tf_cao\\]"
             " unless data entity @s CustomName unless data entity @s Owner unless data entity @s Leash"
             " unless entity @s\\[nbt=\\{Tame:1b\\}\\] unless entity @s\\[nbt=\\{PlayerCreated:1b\\}\\]"
             " unless data entity @s Brain\\.memories\\.\"minecraft:liked_player\" run kill @s",
        "time set (?:day|noon|night|midnight)",
        "weather (?:clear|rain|thunder) 600",
        em + "summon minecraft:(?:lightning_bolt ~ ~ ~|tnt ~ ~ ~ \\{Fuse:30\\})",
        ex + "if block ~ ~ ~ minecraft:air run setblock ~ ~ ~ minecraft:fire",
        "gamemode (?:creative|survival|adventure|spectator) " + p,
        "clear " + p + "(?: minecraft:" + id + ")?",
        ex + "(?:if|unless) dimension minecraft:overworld run fill ~-1 (?:-64|0) ~-1 ~1 ~-1 ~1 minecraft:air",
        "kill " + p,
        "effect clear " + p + "(?: minecraft:" + id + ")?",
        "execute in minecraft:(?:the_nether|the_end|overworld) as " + p +
            " run spreadplayers 0 0 1 [0-9]+(?: under 110)? false @s",
    };
    std::vector<nucleo::Regex> r;
    for (const auto& s : f) r.emplace_back(s);
    return r;
  }();
  for (const auto& f : formas)
    if (f.fullmatch(l)) return true;
  return false;
}

}  // namespace comandos_linhas
