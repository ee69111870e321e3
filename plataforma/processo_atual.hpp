// Facts about the running process that only the operating system knows.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace plataforma {

// The running executable as the system reports it. The file may no longer exist under that name
// (replaced by an update while running); its folder is still right.
std::filesystem::path executavel_atual();

// This process's id.
long id_do_processo();

// The first word of the command line the process was started with, when there is one.
std::optional<std::string> primeira_palavra_da_linha_de_comando();

}  // namespace plataforma
