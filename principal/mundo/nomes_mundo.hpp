// Where the game keeps its worlds and how numbered new worlds are named ("Brovanel #1", ...):
// the saves folder, the name of world n, the number a folder name carries, the next number.
// Nothing here writes to disk.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace principal {

// The saves folder: `pasta_saves` (trimmed, outer quotes removed, "~" for home) or the game
// folder's `saves` (the game watch's, else a search on disk when `procurar`); none when no game
// folder is known.
std::optional<std::filesystem::path> mundo_pasta_saves(const nlohmann::ordered_json& cfg, bool procurar = true);

// The text without < > : " / \ | ? * and the control characters U+0000..U+001F.
std::string _limpa_nome_pasta(std::string_view t);
// `mundo_nome` ("Brovanel #{n}" when empty), with " {n}" appended when it has no "{n}".
std::string mundo_modelo_nome(const nlohmann::ordered_json& cfg);
// The name and folder name of world `n`.
std::string mundo_nome_para(const nlohmann::ordered_json& cfg, long long n);
// The number a folder name carries under the current pattern (prefix and suffix matched
// literally, case significant, trailing white space allowed), or none.
std::optional<long long> mundo_numero_de(const nlohmann::ordered_json& cfg, std::optional<std::string_view> nome);
// One more than the largest number among the saves folder's subfolders; 1 when none.
long long mundo_proximo_numero(const std::filesystem::path& saves, const nlohmann::ordered_json* cfg = nullptr);

}  // namespace principal
