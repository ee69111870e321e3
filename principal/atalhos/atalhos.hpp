// The main program's side of the global hotkeys: a press becomes one console command run as the
// panel's command box runs it, and the panel's save cleans the list, stores it in the settings and
// has the registrar take the new list. Registering keys with the system is the desk tools' part.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// The desk tools' hotkey pieces: the console command of an entry ("pausar"/"retomar", "limpar",
// "acao <nome>"; none for any other), the cleaning of a list the panel sent (names of "acao"
// entries checked against `nomes` when given), the registrar taking a new list, and the
// registrar's start with its press callback.
inline nucleo::Gancho<std::optional<std::string>(const nlohmann::ordered_json& atalho, bool pausado)> atalho_comando{
    "atalho_comando", "ferramentas", std::optional<std::string>()};
inline nucleo::Gancho<nlohmann::ordered_json(const nlohmann::ordered_json& lista,
                                             const std::optional<std::vector<std::string>>& nomes)>
    atalhos_limpar_lista{"atalhos_limpar_lista", "ferramentas",
                         [](const nlohmann::ordered_json&, const std::optional<std::vector<std::string>>&)
                             -> nlohmann::ordered_json {
                           throw std::runtime_error("os atalhos de teclado ainda não fazem parte deste programa");
                         }};
inline nucleo::Gancho<void(const nlohmann::ordered_json& lista)> atalhos_trocar{"atalhos_trocar", "ferramentas"};
inline nucleo::Gancho<void(std::function<void(const nlohmann::ordered_json& atalho)> ao_apertar)> atalhos_iniciar{
    "atalhos_iniciar", "ferramentas"};

// What the hand-over reaches of the program; the composition root fills it.
struct DependenciasAtalhos {
  std::function<std::optional<bool>()> pausado;  // whether the run is paused; none: no run state yet
  std::function<std::pair<bool, std::string>(std::string comando)> executar;  // the panel's command box
  std::function<void(std::string_view tag, std::string_view texto)> diario;
  std::function<std::shared_ptr<const nlohmann::ordered_json>()> acoes;  // the actions file's list
  std::function<void(const nlohmann::ordered_json& lista)> guardar;      // into the settings, saved
  // Runs the re-registration apart (a background thread); the program's own when empty.
  std::function<void(std::function<void()>)> em_segundo_plano;
};

// A hotkey press (the registrar's thread): its command, one "ATALHO" line, and the command run.
void _atalho_apertado(const nlohmann::ordered_json& a, const DependenciasAtalhos& d);

// The panel's save (loop thread): the cleaned list, stored and saved, then handed to the
// registrar on a thread of its own (two quick saves: the last one ends up registered). Returns
// the stored list at once. A failure of the save reaches the caller before the registrar is asked.
nlohmann::ordered_json atalhos_salvar(const nlohmann::ordered_json& lista, const DependenciasAtalhos& d);

}  // namespace principal
