// The diagnostics plugged into the program: the crash watch behind the game-log follower and the
// liveness watch, the live report, the restart (console, panel, modules), the fall report, the
// error-report context and the environment watch's task.
#pragma once
#include <vector>

#include "principal/comum/tarefa_longa.hpp"

namespace principal {

// Plugs the diagnostics' hooks (once per process).
void ligar_diagnostico();
// The environment watch, from the opening.
void tarefas_diagnostico(std::vector<TarefaLonga>& t);

}  // namespace principal
