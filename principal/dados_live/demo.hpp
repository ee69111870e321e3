// The demo live: 45 s of make-believe chat lines, gifts, follows and LivePix donations so the
// streamer sees the panel come alive without a live. Display only: its records are marked `demo`
// (counted nowhere, never handed to the modules) and its chat lines `teste`.
#pragma once
#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

inline constexpr double DEMO_SEGUNDOS = 45.0;

// The unified chat's `adicionar` for one demo line; false while no chat module takes lines.
inline nucleo::Gancho<bool(const nlohmann::ordered_json& mensagem)> demo_chat_adicionar{"demo_chat_adicionar", "dados_live",
                                                                                        false};

// `DEMO`: whether a demo runs and when it ends by itself (monotonic clock: a change of the
// computer's time neither ends it early nor keeps it running).
bool demo_ativo();
double demo_ate();
// The stop request: the running demo ends after its current wait.
void demo_desligar();
// Marks a demo as running unless one is: the check and the mark are one step, so of requests that
// arrive together exactly one gets true. The caller then starts demo_rodar.
bool demo_reservar();

// `demo_rodar`: the task, on the loop; ends on demo_desligar, at `segundos`, or when a live starts.
nucleo::awaitable<void> demo_rodar(double segundos = DEMO_SEGUNDOS);

// One turn of the demo: a chat line (through demo_chat_adicionar) or one demo record, drawn from
// `r` in [0, 1) and the other draws.
void demo_turno(double r);

}  // namespace principal
