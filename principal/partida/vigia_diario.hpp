// The diary watcher: once a minute it warns when TikFinity went silent during a live, lets the
// live data note the other platforms' counts, and keeps the summary, the problems file and the
// live report current.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/tarefas.hpp"

namespace principal {

struct FontesVigiaDiario {
  std::function<bool()> ws_ok;                     // the TikFinity client is connected
  std::function<std::optional<double>()> last_msg_t;  // wall-clock time of its last message
  std::function<bool()> live_ativo;
  std::function<bool()> problemas_sujos;           // `_REG.sujo`
  std::function<void(std::string_view tag, std::string_view texto, bool flag)> diario;
  std::function<void()> card_vigia_plataformas;
  std::function<void()> diario_resumo;
  std::function<void()> escrever_problemas;        // blocking: run on a worker thread
  std::function<void()> escrever_relatorio;        // blocking: run on a worker thread
};

// Never returns on its own; a failure ends it (its guard restarts it from cycle 1).
nucleo::awaitable<void> vigia_diario(FontesVigiaDiario f);

// The silence warning's text for a silence of `segundos`.
std::string texto_silencio(double segundos);

}  // namespace principal
