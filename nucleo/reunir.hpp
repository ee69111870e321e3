// Several tasks of one job with a cap on how many run at once (a request's fills, for one).
//
//   nucleo::FabricaItem fazer = [&](std::size_t i) { return enviar(comandos[i]); };
//   co_await nucleo::reunir_limitado(8, comandos.size(), fazer);
#pragma once
#include <cstddef>
#include <functional>

#include "nucleo/tarefas.hpp"

namespace nucleo {

// The item `i` of reunir_limitado, made when its turn comes.
using FabricaItem = std::function<awaitable<void>(std::size_t i)>;

// Like reunir over fazer(0) .. fazer(total - 1), with at most `maximo` (at least 1) running at a
// time: each item is made and started, in order, only when a slot is free, so the first starts at
// once however many follow. The first failure (in list order) is rethrown after all started items
// have ended; cancelling the caller starts no more items, cancels the running ones and waits for them.
awaitable<void> reunir_limitado(std::size_t maximo, std::size_t total, FabricaItem fazer);

}  // namespace nucleo
