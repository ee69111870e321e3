// The polling task: every few seconds while LivePix is on, the latest messages and payments are
// fetched on a worker thread, the ids seen before are skipped and every new donation is handled
// once. Cautious towards LivePix: a failure that did not follow a connected period waits for the
// streamer ("Tentar de novo"); one right after a connected cycle is retried once after 30 s.
//
//   tarefas.push_back({"vigia_livepix", [&s] { return principal::vigia_livepix(s); }, true});
#pragma once
#include <memory>

#include "nucleo/tarefas.hpp"
#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

inline constexpr double LP_PRAZO_S = 40.0;  // longest wait for one fetch

// `_lp_dormir`: waits up to `segundos` (in half-second slices), ending early on a wake-up request;
// always leaves `acordar` false.
nucleo::awaitable<void> _lp_dormir(double segundos);

// The pause between two successful cycles for the settings' `intervalo_s`.
double lp_intervalo(const JsonLP& lp);

// `vigia_livepix`: the task; never returns by itself.
nucleo::awaitable<void> vigia_livepix(State& state);

// The end of the next polling cycle (a real donation of that cycle has been handled by then).
std::shared_ptr<nucleo::Evento> lp_proximo_fim_de_ciclo();

}  // namespace principal::livepix
