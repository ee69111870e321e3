// Lives seen on Twitch, YouTube or Kick: their viewer numbers feed the live summary's peak (each
// platform on its own, never added up), open a summary of their own when no TikTok live is on,
// and close it 300 s after the last minute that still saw numbers; their follows and
// subscriptions count in the summary that is open.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"

namespace principal {

inline constexpr double PLATAFORMAS_FIM_S = 300.0;


// The platform-events module's viewer counts {"twitch": n, ...}; empty while none reports.
inline nucleo::Gancho<nlohmann::ordered_json()> espectadores_plat{"espectadores_plat", "dados_live",
                                                                  nlohmann::ordered_json::object()};

// `card_vigia_plataformas`: one check, once a minute on the loop.
void card_vigia_plataformas();

// `card_evento_plataforma`: one follow or subscription event (never raises).
void card_evento_plataforma_contar(const nlohmann::ordered_json& evento);

// Tests: back to idle.
void card_sessao_zerar();

}  // namespace principal
