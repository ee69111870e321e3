// LivePix as the program puts it together: what LivePix reaches of the live road, the modules and
// the panel, the panel's LivePix routes, and its two long-running tasks.
#pragma once
#include <vector>

#include "principal/comum/tarefa_longa.hpp"

namespace principal {

// Plugs LivePix's hooks (the road's action lookup and runner, the module event, the panel's State,
// the panel routes); a test build also reads where the LivePix hosts are (QZV_LIVEPIX_REDE).
void ligar_livepix();

// `vigia_livepix` and `vigia_livepix_canal`, held until the run starts.
void tarefas_livepix(std::vector<TarefaLonga>& t);

}  // namespace principal
