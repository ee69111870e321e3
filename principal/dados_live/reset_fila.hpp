// The automatic queue reset: once a second, when `limpar_fila_a_cada_minutos` minutes have passed
// since the queue was last emptied (for whatever reason: `PN.reset_ref`), empty it.
#pragma once
#include "nucleo/tarefas.hpp"

namespace principal {

class State;

// One check (the task's body after its one-second wait): true when the queue was emptied.
bool reset_fila_tique(State& state);

// `vigia_reset_fila`: the task; returns only when cancelled.
nucleo::awaitable<void> vigia_reset_fila(State& state);

}  // namespace principal
