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
// The Discord invite code of the maker's community: a build setting (empty: none, nobody is asked).
std::string convite_da_comunidade();
// {central: this copy has the maker's service (an https:// address), arquivo: the queue's file on
// this PC}: what the panel tells the streamer about where a report goes.
nlohmann::ordered_json destino_dos_relatos();

programa::resumo_live::Resumo& RESUMO();
// The report queue; made by criar_relatos (before it, a queue in memory that is switched off).
programa::relatos::Relatos& RELATOS();

// The streamer's names the report texts leave out: the configured player, the player last seen in
// the game and the card's platform handles.
nlohmann::ordered_json nomes_do_streamer(const nlohmann::ordered_json& cfg);

// Plugs the live summary's, the lists', the card's, the panel's and the diary's hooks.
void ligar_relatorios();
// Makes `RELATOS` in the data folder (right after the settings are read, before the diary's
// header reports the previous run), gives the lists of
// lives their files and the central service's address, and keeps the streamer's names that the
// reports leave out up to date with the settings.
void criar_relatos();

// `enviar_relatos`: every 5 s, when a central service is set and hora_de_enviar says so, one
// batch goes to it on a worker.
void tarefas_relatorios(std::vector<TarefaLonga>& t);
// The sender's next look comes at once (a person's report was just filed).
void relatos_enviar_logo();

// How long an urgent report waits after `recusas` refused batches in a row: 0 without one, then
// 30 s doubling up to the 600 s between ordinary batches.
double espera_apos_recusas(int recusas);
// Whether the sender's look at `agora` sends a batch: the first look (or one asked for at once,
// `ultima` 0), 600 s after the last batch, or sooner for an urgent report once the wait after the
// refused batches is over.
bool hora_de_enviar(double ultima, double agora, bool urgente, int recusas);

}  // namespace principal
