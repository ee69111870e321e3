// The port of the panel of the copy that is running, as it recorded it.
#pragma once
#include <filesystem>

#include <nlohmann/json.hpp>

namespace principal {

inline constexpr int PAINEL_PORTA_PADRAO = 47233;

// painel_porta.txt of the data folder (trimmed, a whole number from 1024 to 65535), else the
// settings' `painel_porta` as a whole number, else 47233. Writes nothing, never fails.
int porta_do_painel_aberto(const std::filesystem::path& pasta_dados,
                           const nlohmann::ordered_json& cfg);

}  // namespace principal
