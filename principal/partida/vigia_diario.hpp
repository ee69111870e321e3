// The diary watcher: once a minute it warns when TikFinity went silent during a live, lets the
// live data note the other platforms' counts, and keeps the summary, the problems file and the
// live report current.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

// What the watcher reads and calls, each a hook of the part that owns it (the composition root
// plugs them all).
struct FontesVigiaDiario {
  nucleo::Gancho<bool()> ws_ok{"ws_ok", "ao_vivo", false};  // the TikFinity client is connected
  nucleo::Gancho<std::optional<double>()> last_msg_t{"last_msg_t", "ao_vivo"};  // its last message, on the monotonic clock
  nucleo::Gancho<bool()> live_ativo{"live_ativo", "partida", false};
  nucleo::Gancho<bool()> problemas_sujos{"problemas_sujos", "partida", false};  // `_REG.sujo`
  nucleo::Gancho<void(std::string_view tag, std::string_view texto, bool flag)> diario{"diario", "partida"};
  nucleo::Gancho<void()> card_vigia_plataformas{"card_vigia_plataformas", "dados_live"};
  nucleo::Gancho<void()> diario_resumo{"diario_resumo", "partida"};
  nucleo::Gancho<void()> escrever_problemas{"escrever_problemas", "partida"};  // blocking: run on a worker thread
  nucleo::Gancho<void()> escrever_relatorio{"escrever_relatorio", "diagnostico"};  // blocking: run on a worker thread
};

// Never returns on its own; a failure ends it (its guard restarts it from cycle 1).
nucleo::awaitable<void> vigia_diario(FontesVigiaDiario f);

// The silence warning's text for a silence of `segundos`.
std::string texto_silencio(double segundos);

}  // namespace principal
