// Keeping the gift catalog fresh: the refresh (on its age, or when the panel asks) and the upkeep
// loop that loads the cache at the opening and saves gifts learned live.
#pragma once
#include <nlohmann/json.hpp>

#include "nucleo/configuracao.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/acoes/catalogo_presentes.hpp"

namespace principal {

// Downloads the catalog when it is empty or seven days old, or always with `forcar`. True when it
// is fresh or was downloaded. A failed download leaves the catalog as it was, with the failure in
// `msg` and in the diary. The download runs on the worker pool.
nucleo::awaitable<bool> catalogo_atualizar(Catalogo& cat, nucleo::Configuracao::Foto cfg,
                                           bool forcar, OpcoesDownload op);

// Never returns: loads the cache, then checks once an hour (every ten minutes while a failed
// download leaves the catalog empty) and saves learned gifts within 30 seconds.
nucleo::awaitable<void> vigia_catalogo(Catalogo& cat, const nucleo::Configuracao& cfg,
                                       OpcoesDownload op);

}  // namespace principal
