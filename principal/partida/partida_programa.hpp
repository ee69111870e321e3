// The program's own parts plugged into the normal run, the self-test and the two relaunch
// decisions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "principal/partida/sequencia_partida.hpp"

namespace principal {

class State;
struct Dicionario;

// The steps of the normal run as this build has them.
PassosPartida passos_do_programa();

// The run state the start-up built (nullptr before that step and outside the normal run).
State* estado_da_partida();

// Runs the normal run on a new loop on this thread (the loop is recorded for other threads as it
// starts); Ctrl+C cancels it and ends in Interrompido. A failure that a call posted to the loop
// lets out is written to the diary and the loop goes on.
int rodar_partida_no_laco();

// The start-up's block dictionary: built, the accepted-names list written (a failure there is
// ignored); (number of ways of writing, origin text). With `tabelas`, also the tables the run
// state reads chat with.
std::pair<std::size_t, std::string> dicionario_da_partida(
    const json& cfg, std::shared_ptr<const Dicionario>* tabelas = nullptr);

// `--autoteste` with a throw-away data folder of its own.
int autoteste_do_programa();

// The two relaunch decisions with this computer's facts (true: this process hands its place over).
bool pedir_administrador_do_programa(const std::vector<std::string>& args);
bool ir_para_segundo_plano_do_programa(const std::vector<std::string>& args);

}  // namespace principal
