// The phone access and the panel's windows as the program connects them: the one `Janelas` of the
// process, the phone server's dependencies, and the hooks of the panel routes, the console and the
// modules that reach them.
#pragma once
#include <memory>
#include <string>

#include "programa/painel/janelas.hpp"

namespace principal {

// The process's windows (made at the first call, never destroyed: its threads may outlive main).
std::shared_ptr<programa::painel::Janelas> JANELAS();
// Plugs the panel routes, the phone server and the snapshot's window and phone records.
void ligar_celular_janelas();
// Opens the panel of a copy already running at `url` in the configured mode (a second copy).
void abrir_painel_de_outra_copia(const std::string& url, const std::string& modo);

}  // namespace principal
