// The floating-chat event record: one line for each gift, follow, subscription, like, join,
// share, cheer, raid, Super Chat or tip of any platform, always complete and clean, and the
// converters that fill it from TikFinity frames, Streamer.bot frames and the platform-events
// items. Pure functions; nothing here throws for any JSON value.
//
//   if (auto e = programa::eventos_chat::de_tikfinity(quadro); e && programa::eventos_chat::valido(*e))
//     guardar(*e);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::eventos_chat {

using json = nlohmann::ordered_json;

inline constexpr std::array<std::string_view, 10> TIPOS = {
    "presente", "seguir", "sub", "curtida", "entrou", "compartilhou", "bits", "raid", "superchat", "gorjeta"};
inline constexpr std::int64_t MAX_QTD = 10000000;
inline constexpr std::size_t MAX_MSG = 300;
// Every type shown by default but likes and joins.
json MOSTRAR_PADRAO();

// The 16-key record {"p", "tipo", "n", "av", "qtd", "moedas", "valor", "item", "img", "x", "sub",
// "meses", "tier", "para", "k", "teste"}; `campos` sets any of them (other names are ignored) and
// every value is cleaned.
json novo(std::string_view p, std::string_view tipo, const json& campos);
bool valido(const json& e);
// A quantity from 0 to MAX_QTD: 0 for anything unreadable or negative.
std::int64_t limite(const json* v);
// Fourteen sample events (teste true) covering every type on the four platforms.
std::vector<json> exemplos();

// TikFinity's user fields of a frame's `data`: login (no leading "@"), display name, picture.
struct UsuarioTT {
  std::string login, nome, foto;
};
UsuarioTT usuario_tt(const json& d);
// TikFinity gift (when its streak has ended), follow, share, member, like and subscribe.
std::optional<json> de_tikfinity(const json& j);

// Streamer.bot user readers.
std::string nome_sb(const json* u);
std::string foto_sb(const json* u);
std::string mensagem(const json& d);

// The Streamer.bot events only the floating chat uses, by source.
const std::vector<std::pair<std::string, std::vector<std::string>>>& ASSINATURAS_EXTRA();
// Twitch Cheer and Raid, YouTube SuperChat and SuperSticker, Kick KicksGifted.
std::optional<json> de_streamerbot_extra(const json& j);
// A follow or subscription kept by the platform-events module (Twitch, YouTube, Kick).
std::optional<json> de_plataforma(const json& item);

}  // namespace programa::eventos_chat
