// What one alert of the LivePix widget's channel does: the module event `livepix_widget` for the
// broadcast overlays (name, value, text, test mark and the widget's timing), and for a test sent
// from the LivePix site a simulated donation, so that its rule runs in the game. And the service
// `livepix_repetir`, which asks LivePix to replay its last alert.
//
//   co_await principal::_lp_canal_alerta(state, alerta);   // a task of its own, started by the channel
//   bool ok = principal::livepix_repetir();               // a module's thread; blocks
#pragma once
#include <optional>

#include "nucleo/tarefas.hpp"
#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// How long a test known only by its text waits for the polling cycle that would bring a real
// donation of the same value.
inline constexpr double LP_ESPERA_TESTE_S = 170.0;

// The value in reais of one alert object, or none when the alert is dropped (not a message, no
// positive amount, not reais). Raises when `data` or `amount` is set but not an object.
std::optional<double> lp_valor_do_alerta(const JsonLP& p);
// The event's `alerta` record {nome, valor, msg, teste, lp}; `repetido` marks the replay the
// program asked for.
JsonLP lp_alerta_do_widget(const JsonLP& p, double valor, bool repetido);

// `_lp_canal_alerta`: handles one alert object.
nucleo::awaitable<void> _lp_canal_alerta(State& state, JsonLP p);

// `livepix_repetir`: true when LivePix accepted the replay of its last alert.
bool livepix_repetir();

}  // namespace principal::livepix
