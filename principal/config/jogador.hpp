// The player's nick: one rule for every place that sets `jogador`, and its form inside a game
// command.
#pragma once
#include <string>
#include <string_view>

namespace principal {

// Letters, digits, "_" and single blanks between them (Bedrock gamertags), 1 to 32 characters.
// Selector and quoting characters never pass.
bool nick_valido(std::string_view nick);

// The nick as it goes into a game command: between double quotes when it holds a blank.
std::string nick_para_comando(std::string_view nick);

}  // namespace principal
