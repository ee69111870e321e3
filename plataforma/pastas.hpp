// Where the user's per-program data belongs on this system.
#pragma once
#include <filesystem>

namespace plataforma {

// The user's home folder.
std::filesystem::path pasta_pessoal();

// The folder under which programs keep the user's local data: on Linux $XDG_DATA_HOME (when set to
// an absolute path) or ~/.local/share; on Windows %LOCALAPPDATA% or the home's AppData\Local.
std::filesystem::path pasta_dados_locais();

}  // namespace plataforma
