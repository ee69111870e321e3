// The panel as the program connects it: the producers its routes read and the hooks the panel
// plugs itself (the command runner, the modules' POST bridge).
#pragma once
#include <memory>
#include <string>

#include "principal/painel/painel.hpp"

namespace principal {

std::shared_ptr<const ProdutoresPainel> produtores_do_painel();
// The panel's block search over the run's dictionary and settings.
JsonPainel painel_blocos_buscar(const std::string& q);
// Plugs the panel's command runner into its hook.
void ligar_ganchos_do_painel();
// The program's PC panel server, kept for the life of the process (nullptr: none).
std::shared_ptr<ServidorPainel>& SERVIDOR_PAINEL();

}  // namespace principal
