// The editor's pickers: mobs, items and blocks with their Portuguese, English and Spanish names,
// built once per process from the game-data lists beside the program.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace principal {

// `catalogo_acoes`: {"mobs": [[id, pt, en, es]...], "itens": [...], "blocos": [...]}, each list
// sorted by the normalised Portuguese name. A block's name in a language: the program folder's
// language file, else the block vocabulary's name in that language, else its id with blanks.
// Raises while a list is missing or broken (the next call tries again); once built, the same
// record every time until the block vocabulary is built again.
// `itens`: the item list of the catalogue (the program's own when none).
std::shared_ptr<const nlohmann::ordered_json> catalogo_acoes_montado(
    const std::optional<std::filesystem::path>& itens = std::nullopt);

// Forgets the built catalog (tests).
void _catalogo_acoes_zerar();

}  // namespace principal
