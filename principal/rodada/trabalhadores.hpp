// The block-request worker and the celebration workers of a run. The queues, the engine lock and
// the queue gate they use are members of the run's State.
#pragma once
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "nucleo/sincronia.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

using json = nlohmann::ordered_json;

inline constexpr std::size_t MAX_COMEMORACOES = 100;
inline constexpr double LIMITE_AVISO_SEGUIDOR = 60.0;

// Queues one notice (the gift queue unless `fila` is given); drops it when 100 already wait.
void celebrar(State& state, std::string motivo, FnAviso fn, json args,
              nucleo::Fila<Aviso>* fila = nullptr);

// Shows the notices of one queue one at a time, for ever.
boost::asio::awaitable<void> worker_comemoracao(State& state, nucleo::Fila<Aviso>* fila = nullptr);

// The block-request worker: takes each queued request in turn and carries it out.
boost::asio::awaitable<void> worker(State& state);

}  // namespace principal
