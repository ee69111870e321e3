// The live data and the panel state as the program connects them: the snapshot's sources, the
// error board behind the diary, the live summary's platform side, the chat's and the platforms'
// numbers looked up among the modules' services.
#pragma once
#include "principal/dados_live/foto_painel.hpp"

namespace principal {

// The snapshot's sources over the program's parts.
FontesFoto fontes_da_foto();
// The snapshot bytes of the run (on the loop).
std::string foto_do_programa();
// Plugs the hooks the live data answers (called by ligar_programa).
void ligar_dados_live();

}  // namespace principal
