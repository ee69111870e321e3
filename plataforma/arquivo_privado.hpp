// Files that only their owner may read (keys, the secrets vault).
#pragma once
#include <filesystem>
#include <string_view>

namespace plataforma {

// Writes `dados` to `destino` in one step: the bytes go to `destino` + ".tmp", created owner-only
// before anything is written, forced to disk, then renamed over `destino`. Throws
// std::filesystem::filesystem_error on failure; `destino` then keeps its previous content.
void gravar_arquivo_privado(const std::filesystem::path& destino, std::string_view dados);

}  // namespace plataforma
