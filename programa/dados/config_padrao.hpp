// The default value of every setting, and the blocks that do not fill a whole block space.
#pragma once
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace programa {

// Blocks that do not fill 100% of their space; the configuration loader's migration blocks them in
// older settings files, so they stay available apart from the table.
extern const std::array<std::string_view, 40> NAO_100_BLOCOS;
// Patterns of block ids of the same kind.
extern const std::array<std::string_view, 7> NAO_100_PADROES;

// The table every `config.json` is laid over, key order included (a file written from it lists its
// keys in this order). Built once on first use; never changed: whoever needs other values copies it.
const nlohmann::ordered_json& DEFAULT_CONFIG();

}  // namespace programa
