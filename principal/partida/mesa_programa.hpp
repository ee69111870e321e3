// The dispatcher's table of the program and what the world tools reach of it, as the console, the
// tray, the panel, the long tasks and the self-test share them.
#pragma once

#include <memory>

namespace principal {

struct AmbienteMundo;
struct MesaComandos;

// The settings store, the console, the game channel and the game watch as the world tools reach
// them: one for the program, made the first time.
std::shared_ptr<const AmbienteMundo> ambiente_mundo();

// A new dispatcher's table over the program's run state, with the start of the run, the game-log
// watch, the world tools and the modules' words as the program makes them.
std::shared_ptr<MesaComandos> mesa_da_partida();

}  // namespace principal
