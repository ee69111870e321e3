// Files of the game folder as this part reads them: never more than a bound, and only regular
// files (a pipe or a device put where a report should be would never end).
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace principal {

// At most the first `n` bytes of the file. Throws std::filesystem::filesystem_error (the file is
// missing, is not a regular file, or cannot be opened or read).
std::string ler_inicio(const std::filesystem::path& arquivo, std::size_t n);

// At most the last `n` bytes of the file (one that grows while it is read: its size at the
// start). Throws as ler_inicio.
std::string ler_fim(const std::filesystem::path& arquivo, std::size_t n);

// Its modification time, wall-clock seconds. Throws std::filesystem::filesystem_error.
double mtime_segundos(const std::filesystem::path& arquivo);

}  // namespace principal
