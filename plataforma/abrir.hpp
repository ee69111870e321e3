// Opening a folder, file or address with the desktop's default program.
#pragma once
#include <string>

namespace plataforma {

// Starts the desktop's opener for `alvo` (xdg-open on Linux), detached, inheriting no handle and
// without waiting. False when it could not even be started.
bool abrir_no_sistema(const std::string& alvo);

}  // namespace plataforma
