// Follows, subscriptions, renewals and gifted subscriptions of Twitch, YouTube and Kick, read from
// Streamer.bot's event frames into one small platform event record, and the three platforms'
// viewer counts into a (platform, count) pair; with the events to subscribe for them. Pure
// functions; only public names and numbers leave a frame.
//
//   if (auto e = programa::eventos_fontes::normalizar_evento(quadro)) guardar(*e);
//   else if (auto v = programa::eventos_fontes::normalizar_espectadores(quadro)) contar(v->first, v->second);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::eventos_fontes {

using json = nlohmann::ordered_json;

inline constexpr std::size_t MAX_NOME = 40;
inline constexpr std::int64_t MAX_QTD = 100000;
inline constexpr std::int64_t MAX_ESPECTADORES = 10000000;

// Streamer.bot source -> event types to subscribe, in request order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& ASSINATURAS_EVENTOS();

// {"p", "tipo", "sub", "n", "anon", "tier", "meses", "qtd", "para", "resumo", "teste"}, or nothing
// for a frame that is not one of these events or must not be shown.
std::optional<json> normalizar_evento(const json& j);
// (platform, viewers), or nothing.
std::optional<std::pair<std::string, std::int64_t>> normalizar_espectadores(const json& j);

// A display name from a text or a Streamer.bot user object.
std::string nome(const json* u);
// The first name among `campos` of `d`, then the loose members of older versions.
std::string quem(const json& d, std::initializer_list<std::string_view> campos);
// "Prime", "Tier 1".."Tier 3", or the level's own name (at most 24 characters).
std::string tier(const json& d);
// 0..MAX_QTD, or `padrao` for an unusable or negative value.
std::int64_t limite(const json* v, std::int64_t padrao = 0);

}  // namespace programa::eventos_fontes
