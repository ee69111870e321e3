// Where the game keeps its files when the user has not said otherwise.
#pragma once
#include <filesystem>

namespace plataforma {

// The default Minecraft folder: %APPDATA%\.minecraft on Windows, ~/.minecraft on Linux. The
// environment variable QZV_PASTA_MINECRAFT, when set and not empty, names it instead (tests and
// unusual set-ups). Without any of these, the relative path ".minecraft".
std::filesystem::path pasta_minecraft_padrao();

}  // namespace plataforma
