// The game sides of the composition root. Java: the companion-mod detector behind the game
// channel, the mod's swap for block requests, the game watch's record behind the death watch and
// the first-run nick suggestion, and the game watch's long-running tasks. Bedrock: the bridge
// behind the game channel and the cage.
#pragma once
#include <vector>

#include "principal/partida/sequencia_partida.hpp"
#include "programa/minecraft/mod_vantiro.hpp"

namespace principal {

// The one detector of the program's life.
programa::mod_vantiro::Ponte& PONTE_MOD();

// Plugs the pieces above; once, at start-up, before anything talks to the game.
void ligar_jogo_java();

struct ServicosJaula;
// The Bedrock bridge in the game channel (commands, the mod probe, the substitute mod client) and
// in the cage; once, at start-up.
void ligar_jogo_bedrock();
// The cage's two bridge services.
void ligar_jaula_bedrock(ServicosJaula& sv);

// vigia_mc_log and vigia_mc_ping, from the opening.
void tarefas_vigia_mc(std::vector<TarefaLonga>& t);

}  // namespace principal
