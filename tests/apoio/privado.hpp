// Whether a file is readable by its owner alone, as the system says it.
#pragma once
#include <filesystem>

namespace apoio {

// Linux: the mode is exactly 0600. Windows: the access list is protected from the folder's and
// holds one entry, for the current user. Wine, which makes a file's list from its Linux mode, shows
// only the user's entry and the system's.
bool so_o_dono_acessa(const std::filesystem::path& arquivo);

}  // namespace apoio
