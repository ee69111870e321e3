// The composition root: the one place where the program is put together. In start-up order it
// plugs the program-wide hooks (`ligar_programa`, at the start of every process), then the normal
// run builds each service at its step of the start-up sequence and hands it to the pieces that
// need it: the settings, the block dictionary, the live road (run state and router), the
// dispatcher's table, the module context, the long-running tasks. The self-test builds the same
// wiring without running it and fails when a hook of a subsystem this build holds is unplugged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nucleo/gancho.hpp"
#include "principal/partida/sequencia_partida.hpp"

namespace principal {

class State;
class EstradaAoVivo;
struct Dicionario;
struct DependenciasAvisos;
struct DependenciasInicio;
struct FontesVigiaDiario;
struct GanchosState;

// Plugs every program-wide hook: the roads of the command line, the diary's neighbours (tray,
// guard prefix), the vault's notice and secrets, the failure hooks of the runtime, the death count
// of the game watch. Once per process, before the dispatch.
void ligar_programa(const std::vector<std::string>& args);

// The steps of the normal run as this build has them.
PassosPartida passos_do_programa();

// The start-up's dictionary tables, handed to the run state (empty before the dictionary step).
std::shared_ptr<const Dicionario>& tabelas_da_partida();

// The program's live road (its run state and router), built the first time from the settings in
// `USO` and the start-up's block dictionary; never destroyed.
EstradaAoVivo& estrada_do_programa();

// The run state the start-up built (nullptr before that step and outside the normal run).
State* estado_da_partida();

// What the start of the run, the game's notices and the diary watcher reach.
DependenciasInicio dependencias_inicio();
const DependenciasAvisos& avisos_do_programa();
FontesVigiaDiario fontes_vigia_diario();

// The run state's hooks as the program makes them: the log file, the reset mark, the block
// vocabulary and rule, and the mode modules' services looked up at every comment.
GanchosState ganchos_do_estado();

// Runs the normal run on a new loop on this thread (the loop is recorded for other threads as it
// starts); Ctrl+C cancels it and ends in Interrompido. A failure that a call posted to the loop
// lets out is written to the diary and the loop goes on.
int rodar_partida_no_laco();

// The start-up's block dictionary: built, the accepted-names list written (a failure there is
// ignored); (number of ways of writing, origin text). With `tabelas`, also the tables the run
// state reads chat with.
std::pair<std::size_t, std::string> dicionario_da_partida(
    const json& cfg, std::shared_ptr<const Dicionario>* tabelas = nullptr);

// The program's wiring built over `cfg` as the normal run builds it (nothing is started), and the
// unplugged hooks of the subsystems this build holds.
std::vector<nucleo::EstadoGancho> ganchos_do_programa_desligados(const json& cfg);

// `--autoteste` with a throw-away data folder of its own.
int autoteste_do_programa();

// The two relaunch decisions with this computer's facts (true: this process hands its place over).
bool pedir_administrador_do_programa(const std::vector<std::string>& args);
bool ir_para_segundo_plano_do_programa(const std::vector<std::string>& args);

}  // namespace principal
