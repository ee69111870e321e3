// The numbers of the live that the panel, the floating chat and the overlays share: on or off and
// for how long, TikTok's viewers and likes, and the gifts and follows of this live, joined with
// what the unified chat saw on every platform (the larger count wins, never the sum).
#pragma once
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// The unified chat's summary of the current live (`presentes`, `seguidores`, `ao_vivo`, `ha`), or
// null while no chat module answers. Looked up at each use; may be called from any thread.
inline nucleo::Gancho<nlohmann::ordered_json()> chat_resumo_live{"chat_resumo_live", "dados_live",
                                                                  nlohmann::ordered_json()};

// The id of the latest live summary saved since the program started (none before the first).
std::optional<long long> resumo_ultimo_id();
void definir_resumo_ultimo_id(std::optional<long long> id);

// `live_stats`: {ao_vivo, ha, espectadores, curtidas, presentes, seguidores}. Only reads; any
// thread.
nlohmann::ordered_json live_stats();

// `live_juntar`: `st` with the chat's gifts and follows when larger, and the chat's live when
// TikTok's is off. `chat` null: asks chat_resumo_live; not a map: `st` as it is.
nlohmann::ordered_json live_juntar(const nlohmann::ordered_json& st,
                                   std::optional<nlohmann::ordered_json> chat = std::nullopt);

// `_live_painel`: the snapshot's `live` block from the pair `live_atual` gave.
nlohmann::ordered_json _live_painel(std::pair<bool, double> live);

}  // namespace principal
