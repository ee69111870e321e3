// Which block of the actions file belongs to a gift: by name (with plural/singular variants), by a
// translation into Portuguese, and by coin value.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "principal/acoes/acoes.hpp"
#include "principal/acoes/nomes_presentes.hpp"

namespace principal {

// The name and its singular or plural form ("hearts" <-> "heart"); `n` is already normalised.
std::set<std::string> _variantes(const std::string& n);

// The Portuguese name used for matching (user's table, built-in table, catalog), or "".
std::string _gift_pt_casar(const nlohmann::ordered_json& cfg, const Traducao& trad,
                           std::string_view gift);

// The action for a gift among `acoes` (as read from the file; the chat mode is applied here).
// `coins` empty means the value is not known.
std::shared_ptr<Acao> find_action(const nlohmann::ordered_json& cfg, const MapaAcoes& acoes,
                                  const Traducao& trad, std::string_view gift,
                                  std::optional<double> coins = std::nullopt);

// The same, reading the actions file afresh so that an edit counts at the next gift.
std::shared_ptr<Acao> find_action(const nlohmann::ordered_json& cfg,
                                  const std::filesystem::path& arquivo_acoes, const Traducao& trad,
                                  std::string_view gift, std::optional<double> coins = std::nullopt);

}  // namespace principal
