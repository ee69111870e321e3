// One stored command line of an action turned into the command sent to the game: the guard
// prefixes "!" and "!chunk ", then the placeholders of the event.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace principal {

// `guarda` is the guard prefix for the current settings (it ends in "run "); `sel` the selector of
// the chunk marker prepared for this run. A "!chunk " line without a selector is refused.
std::string compilar_linha_com_guarda(std::string_view guarda, std::string_view line,
                                     const std::optional<std::string>& sel);

// A name made safe for the inside of a quoted string: printable only, no colour codes, no '"' or
// '\\', "'" as "’", at most `nucleo::NOME_MAX` characters. The display form (`com_limite`) is cut
// to 24 characters and falls back to "alguém".
std::string nome_seguro(std::string_view nome, bool com_limite);

// The same with the guard prefix of the current settings.
std::string compile_action_line(const nlohmann::ordered_json& cfg, std::string_view line,
                                const std::optional<std::string>& sel);

// Picks one of n choices (0 <= result < n); replaceable so tests can steer the draw.
using Sorteio = std::function<std::size_t(std::size_t n)>;
std::size_t sorteio_uniforme(std::size_t n);

// Fills every placeholder in one pass, each by where it stands in the line as written: text a
// viewer, donor or peer chose keeps its printable characters inside a quoted string (of JSON, NBT,
// a selector, or an argument that begins with a quote), and is reduced to letters, digits and
// " _-." anywhere else (blanks as "_" outside the free text of say, me, teammsg and msg); nothing
// put in is read again. A line whose command word such text would fill is refused before it gets
// here (`recusa_da_linha`).
std::string fill_placeholders(const nlohmann::ordered_json& cfg, std::string_view text,
                              std::string_view nick, std::string_view user, std::string_view gift,
                              std::int64_t repeat, std::int64_t coins, std::string_view sorteado,
                              std::int64_t uid, const Sorteio& sortear = sorteio_uniforme);

}  // namespace principal
