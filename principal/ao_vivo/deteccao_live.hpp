// Whether the streamer is live on TikTok, told from TikFinity's own messages, and the live's
// viewer and like numbers: a live starts with the first live event, ends when TikFinity announces
// it or when `live_atual` finds the link down or 120 s without a live event. The panel's numbers
// and snapshot (dados_live/) read what this keeps.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/gancho_resumo.hpp"

namespace principal {

class State;

inline constexpr double LIVE_SILENCIO_S = 120.0;

// The live summary's platform counters (the reports part plugs them): note a platform, count a
// follow, count subscriptions. Each does nothing while no summary is open.
struct ResumoPlataformas {
  GanchoResumo<void(const std::string& p)> plataforma{"resumo_plataforma", "relatos"};
  GanchoResumo<void(const std::string& p)> seguidor{"resumo_seguidor", "relatos"};
  GanchoResumo<void(const nlohmann::ordered_json& qtd, const std::string& p)> sub{"resumo_sub", "relatos"};
};
ResumoPlataformas& RESUMO_PLAT();

// One message that really came from TikFinity, by its event name in lower case.
void live_evento(std::string_view nome);
// When TikFinity last said that a live which was on had ended (wall-clock seconds; 0: never in this
// run). Other counts of "live on" (the chat's, which otherwise waits 180 s) end there too.
double live_fim_anunciado();

// (a live is on, seconds since it started). Ends a live that is on: `forcar_fim` when not empty,
// else when `state` is given and its TikFinity link is down, else after 120 s without a live
// event. Any thread.
std::pair<bool, double> live_atual(const State* state = nullptr, std::string_view forcar_fim = {});

// The viewer count of "roomuser" and the likes of "like" into the panel's numbers.
void live_numeros(std::string_view nome, const nlohmann::ordered_json& data);

// A non-negative whole number under 10^12 from a number or a text of digits; none otherwise
// (booleans, signs, points and blanks inside included).
std::optional<long long> _int_ou_none(const nlohmann::ordered_json& v);

}  // namespace principal
