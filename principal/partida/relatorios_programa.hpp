// The live summary and the error reports as the program puts them together: the one `RESUMO` of
// the run behind the live's hooks, the lists of lives, the card's totals, the usage package, the
// report queue `RELATOS` in the data folder and its sender to the maker's central service.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/tarefa_longa.hpp"

namespace programa::relatos {
class Relatos;
}
namespace programa::resumo_live {
class Resumo;
}

namespace principal {

// The context of the moment a report is filed with (the computer, the game, the settings, the
// end of the diary); the diagnostics plug it. The reports part adds `ao_vivo` when it is missing.
inline nucleo::Gancho<nlohmann::ordered_json()> contexto_relato{"contexto_relato", "diagnostico",
                                                               nlohmann::ordered_json::object()};

// The central service's base address and the authority a test build trusts instead of the
// system's: a build setting (empty: none, nothing leaves); a test build also reads QZV_CENTRAL and
// QZV_CENTRAL_CA.
struct Central {
  std::string base;
  std::string arquivo_ca;
};
Central central_do_programa();

programa::resumo_live::Resumo& RESUMO();
// The report queue; made by ligar_relatorios (before it, a queue in memory that is switched off).
programa::relatos::Relatos& RELATOS();

// The streamer's names the report texts leave out: the configured player, the player last seen in
// the game and the card's platform handles.
nlohmann::ordered_json nomes_do_streamer(const nlohmann::ordered_json& cfg);

// Plugs the live summary's, the lists', the card's, the panel's and the diary's hooks.
void ligar_relatorios();
// Makes `RELATOS` in the data folder (the last of the start-up's singletons), gives the lists of
// lives their files and the central service's address, and keeps the streamer's names that the
// reports leave out up to date with the settings.
void criar_relatos();

// `enviar_relatos`: every 5 s, when a report waits to be sent for the first time, 600 s went by
// or one is urgent, one batch goes to the central service on a worker.
void tarefas_relatorios(std::vector<TarefaLonga>& t);
// The sender's next look comes at once (a person's report was just filed).
void relatos_enviar_logo();

}  // namespace principal
