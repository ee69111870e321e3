// The game commands that a line from outside the PC (a paired phone) may never carry. The chat's
// Commands mode never lets a viewer reach them either: it rebuilds a typed command from its own
// tables and never passes text on. Here the line is the sender's own, so it is read as the game
// would: an "!" or "!chunk " guard, a leading "/" and a "minecraft:" namespace are looked past, and
// every command an `execute` chain runs is looked at, not only the first word.
//
//   comando_proibido("execute as @a run op intruso")  -> "op"
//   comando_proibido("summon zombie ~ ~ ~")            -> nullopt
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace programa::comandos_logica {

// Server administration (operators, bans, the allow list, stopping, saving and reloading the world,
// profiling), the Bedrock link and script commands that would hand the game to another program,
// and the functions and schedules that run what a data pack holds.
inline constexpr std::array<std::string_view, 31> COMANDOS_PROIBIDOS = {
    "allowlist", "ban",      "ban-ip",  "banlist",  "changesetting", "connect",  "datapack",       "debug",
    "deop",      "function", "jfr",     "kick",     "op",            "ops",      "pardon",         "pardon-ip",
    "perf",      "permission", "publish", "reload", "save",          "save-all", "save-off",       "save-on",
    "schedule",  "script",   "setidletimeout", "stop", "transfer",   "whitelist", "wsserver"};

// Texts that would let a command run later as the streamer, whatever the first word: command blocks
// (placed, given or summoned as minecarts) and click actions of books, signs and chat components.
inline constexpr std::array<std::string_view, 2> TRECHOS_PROIBIDOS = {"command_block", "run_command"};

// The forbidden command (or text) the line carries, in lower case; nullopt when it carries none.
std::optional<std::string> comando_proibido(std::string_view linha);

}  // namespace programa::comandos_logica
