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

// Linux: raises the open-file limit of the process to what the system lets it have (the soft limit
// to the hard one), so that thousands of panel connections cannot take the last descriptor from
// the rest of the program. Windows has no such per-process table for sockets and files: nothing to
// raise there.
void abrir_limite_de_descritores();

}  // namespace plataforma
