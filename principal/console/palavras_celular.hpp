// The console words a paired phone may not send through the panel's command box, kept in one
// place with the commands they guard.
#pragma once
#include <array>
#include <string_view>

namespace principal {

// Words that end the program, manage the phone access, open the panel, change the watched game
// folder, restart the program or install the game mod (with their aliases).
inline constexpr std::array<std::string_view, 8> CEL_BLOQ_LAN = {
    "sair", "celular", "painel", "mclog", "reiniciar", "reinicie", "instalarmod", "instalar-mod"};

// The words after "livepix" that change its settings: switch on, switch off, client id and secret.
// The "livepix" command reads its arguments with this same list.
inline constexpr std::array<std::string_view, 10> LIVEPIX_PALAVRAS_AJUSTE = {
    "ligar", "on", "sim", "desligar", "off", "nao", "não", "id", "segredo", "secret"};

}  // namespace principal
