// The game's own language files ("pt_br", "es_es"...): found in the game folder's assets through
// the newest asset index that leads to an existing object file, and read within bounds. The block
// vocabulary and the item catalogue both take their Portuguese and Spanish names from here.
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "nucleo/json.hpp"

namespace programa::minecraft {

// The game's language files and asset indexes hold thousands of keys in one object.
inline constexpr nucleo::LimitesJson LIMITES_LINGUA{32u << 20, 64, 100000};

// The object file of `minecraft/lang/<codigo>.json` under `pasta_jogo`/assets, or none.
std::optional<std::filesystem::path> lingua_nos_assets(const std::filesystem::path& pasta_jogo,
                                                       std::string_view codigo);

// A language file as its JSON object (key -> text). Throws std::runtime_error with the reason in
// Portuguese when it cannot be read, passes the bounds or is not an object.
nucleo::json ler_lingua(const std::filesystem::path& arquivo);

}  // namespace programa::minecraft
