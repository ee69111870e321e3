// The console question of the first run for the player's nick, when the panel is switched off.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// The nick last seen in the game's log (a hook of the game watch); empty when none.
inline nucleo::Gancho<std::string(const nlohmann::ordered_json& cfg)> sugestao_do_jogo{"sugestao_do_jogo", "diagnostico"};

// Asks until a valid nick is typed, sets `jogador` and saves. False when the console input ended
// before that (nothing is saved then).
bool ask_player_name(nlohmann::ordered_json& cfg, std::istream& entrada, std::ostream& saida,
                     const std::function<void(const nlohmann::ordered_json&)>& salvar);

// The nick is missing: a new settings file, an empty `jogador` or the placeholder.
bool nick_faltando(const nlohmann::ordered_json& cfg, bool criado);

}  // namespace principal
