// Damage pacing: the game ignores damage that lands less than about half a second after the last,
// so every action that hurts the player waits for its turn, whoever sent the one before.
#pragma once
#include <string>
#include <vector>

#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

inline constexpr double DANO_INTERVALO_S = 0.55;

// True when some line (the action's own, then its options') damages the player: the word damage
// on its own, not run as entities ("execute as @e").
bool _da_dano_no_jogador(const std::vector<std::string>& linhas);

// The damage turn of one State: its lock (waiters in arrival order) and the time of the last turn.
struct VezDano {
  nucleo::Trava _trava_dano;
  double _ultimo_dano = 0.0;
};

// Returns when the caller may deal its damage: at least DANO_INTERVALO_S after the last turn.
nucleo::awaitable<void> _esperar_vez_do_dano(VezDano& vez);
// The same over a lock and a last-turn time kept elsewhere (the run's State).
nucleo::awaitable<void> _esperar_vez_do_dano(nucleo::Trava& trava, double& ultimo);

}  // namespace principal
