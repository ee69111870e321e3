// The Minecraft Java side of the composition root: the companion-mod detector behind the game
// channel, the mod's swap for block requests, the game watch's record behind the death watch and
// the first-run nick suggestion, and the game watch's long-running tasks.
#pragma once
#include <vector>

#include "principal/partida/sequencia_partida.hpp"
#include "programa/minecraft/mod_vantiro.hpp"

namespace principal {

// The one detector of the program's life.
programa::mod_vantiro::Ponte& PONTE_MOD();

// Plugs the pieces above; once, at start-up, before anything talks to the game.
void ligar_jogo_java();

// vigia_mc_log and vigia_mc_ping, from the opening.
void tarefas_vigia_mc(std::vector<TarefaLonga>& t);

}  // namespace principal
