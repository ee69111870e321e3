// The desk tools plugged into the program: the global hotkeys (rules, registrar, the panel start's
// hand-over), the action wizard's route and the actions a new installation starts with.
#pragma once
#include <nlohmann/json.hpp>

namespace principal {

// Plugs the desk tools' hooks (once per process): the hotkeys' rules, registrar and panel save.
void ligar_ferramentas();
// The normal run's start: the hotkey registrar is made with the press callback (a key runs its
// command as the panel's command box does).
void iniciar_atalhos();
// Panel start: the stored hotkey list, cleaned, goes to the registrar on a thread of its own.
void entregar_atalhos_guardados(const nlohmann::ordered_json& cfg);
// What the system did with each hotkey of the last registration.
nlohmann::ordered_json atalhos_estado_atual();

}  // namespace principal
