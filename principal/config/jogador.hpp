// The player's nick: one rule for every place that sets `jogador`, and its form inside a game
// command.
#pragma once
#include <string>
#include <string_view>

namespace principal {

// Letters, digits, "_" and single blanks between them (Bedrock gamertags), 1 to 32 characters.
// Selector and quoting characters never pass.
bool nick_valido(std::string_view nick);

// The placeholder the settings start with: a valid word that is no player's name.
inline constexpr std::string_view NICK_NENHUM = "SEU_NICK_AQUI";

// The nick as it goes into a game command: between double quotes when it holds a blank; the
// placeholder when it is no valid name (missing, a selector, a quote, a line break...), so the game
// answers that no player was found.
std::string nick_para_comando(std::string_view nick);

}  // namespace principal
