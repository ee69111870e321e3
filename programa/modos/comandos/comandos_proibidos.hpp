// An action line read as the game will read it, before anything is sent: every alternative of
// every "{rnd:…}", each placeholder as what may fill it, and every command an `execute` chain
// runs. Two questions are asked of it:
//  - of any line: does text a viewer or donor chose ({nickname}, {username}, {presente}) stand
//    where the game reads a command word? Then a viewer named "op" would choose the command.
//  - of a line from a paired phone: can it reach a command the chat could never reach? The chat's
//    Commands mode never lets a viewer reach them: it rebuilds a typed command from its own tables.
//
//   recusa_da_linha("{nickname} {username}", false)        -> {marcador_no_comando, "{nickname}"}
//   recusa_da_linha("execute run {nickname} x", false)     -> {marcador_no_comando, "{nickname}"}
//   recusa_da_linha("say obrigado {nickname}", false)      -> nullopt
//   comando_proibido("execute as @a run op intruso")       -> "op"
//   comando_proibido("{rnd:say,op} intruso")               -> "op"
//   comando_proibido("give @s command_{rnd:block}")        -> "command_block"
//   comando_proibido("summon zombie ~ ~ ~")                -> nullopt
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One piece of a line as the placeholders see it: text as written, or one "{rnd:…}" (no brace
// inside) with its choices split at "," and trimmed. The action runner draws from these pieces.
struct PedacoDaLinha {
  std::string_view texto;             // the text as written (the whole "{rnd:…}" for a draw)
  std::vector<std::string> escolhas;  // the choices of a draw; empty for plain text
  bool sorteio = false;
};
std::vector<PedacoDaLinha> pedacos_da_linha(std::string_view linha);

struct Recusa {
  enum class Motivo {
    marcador_no_comando,  // `palavra`: the placeholder a viewer fills where a command word stands
    comando_proibido,     // `palavra`: the forbidden command or text (lines from a phone)
    marcador_do_pc,       // `palavra`: a placeholder the phone cannot see filled, at a command word
    sorteios_demais,      // too many draws to read every way: refused unread
    marcador_no_aninhado, // `palavra`: the placeholder a viewer fills where a command the game runs later begins
    incerto,              // `palavra`: why a command inside the line cannot be read with certainty
  };
  Motivo motivo;
  std::string palavra;
  bool operator==(const Recusa&) const = default;
};

// Why the stored line (as the actions file keeps it, "!" and "!chunk " prefixes included) may not
// run; none when it may. `do_celular`: the line comes from a paired phone, which is also kept from
// the forbidden commands and texts, and from putting at a command word what the PC fills.
std::optional<Recusa> recusa_da_linha(std::string_view linha, bool do_celular);

// The reason, in Portuguese, naming the line (cut to a readable length).
std::string texto_da_recusa(std::string_view linha, const Recusa& recusa);

// The phone's question alone: the forbidden command, text or placeholder the line can reach, in
// lower case for a command; nullopt when it reaches none.
std::optional<std::string> comando_proibido(std::string_view linha);

}  // namespace programa::comandos_logica
