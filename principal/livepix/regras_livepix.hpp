// The donation rules and what a donation does in the game: the first rule whose value matches is
// chosen, the donation is written to the LivePix log, the panel and the diary, announced to every
// player and on the streamer's screen, and starts the rule's action from the actions file, as a
// gift does.
//
//   std::optional<JsonLP> r = principal::_lp_regra(lp, 10.0);
//   co_await principal::livepix_doacao(state, doacao, /*simulado=*/false);
#pragma once
#include <optional>

#include "nucleo/tarefas.hpp"
#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// `_lp_regra`: the rule `valor` selects among lp["regras"], in their order, or none. Pure.
std::optional<JsonLP> _lp_regra(const JsonLP& lp, double valor);

// `livepix_doacao`: handles one donation once, on the loop. A donation in a currency other than
// reais matches no rule.
nucleo::awaitable<void> livepix_doacao(State& state, JsonLP d, bool simulado = false);

}  // namespace principal::livepix
