// The identity of a file, as the file system gives it, to tell a replaced file from the same one
// grown (the game's log is replaced by a new one each time the game starts).
#pragma once
#include <cstdint>
#include <filesystem>

namespace plataforma {

// The file's number on its volume (the inode with its birth time on Linux, the file index on
// Windows); 0 when the system gives none. Throws std::filesystem::filesystem_error when the file cannot be looked at.
std::uint64_t identidade_arquivo(const std::filesystem::path& arquivo);

}  // namespace plataforma
