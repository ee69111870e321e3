// The block-request worker and the celebration queues of a run: the engine lock and queue gate
// that the worker shares with exclusive actions, and the two queues of on-screen thank-you notices
// with their workers. Kept beside the run's State (created on first use), one set per State.
#pragma once
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "nucleo/sincronia.hpp"
#include "principal/eventos.hpp"

namespace principal {

class State;
using json = nlohmann::ordered_json;

// One notice: called with the run's state and the notice's own arguments (element 0 the nick; for
// a gift, element 1 the gift name and element 2 the count).
using FnAviso = std::function<boost::asio::awaitable<void>(State&, const json& args)>;

struct Aviso {
  std::string motivo;
  FnAviso fn;
  json args = json::array();
  EventoPtr ev;
  double t_in = 0.0;
};

struct Oficina {
  nucleo::Trava engine_lock;
  nucleo::Evento queue_gate;  // open unless an exclusive action waits or runs
  long long prio_waiting = 0;
  nucleo::Fila<Aviso> comemoracoes;  // gift notices
  nucleo::Fila<Aviso> seguidores_q;  // follow notices
  nucleo::Evento fila_mudou;         // set when the block queue gets an item
  Oficina() { queue_gate.definir(); }
};

// The run's engine members, made the first time (gate open, nobody waiting).
Oficina& engine(State& state);
// Forgets the members of a State that is going away.
void esquecer_oficina(const State& state);

inline constexpr std::size_t MAX_COMEMORACOES = 100;
inline constexpr double LIMITE_AVISO_SEGUIDOR = 60.0;

// Queues one notice (the gift queue unless `fila` is given); drops it when 100 already wait.
void celebrar(State& state, std::string motivo, FnAviso fn, json args,
              nucleo::Fila<Aviso>* fila = nullptr);

// Shows the notices of one queue one at a time, for ever.
boost::asio::awaitable<void> worker_comemoracao(State& state, nucleo::Fila<Aviso>* fila = nullptr);

// Hides the follow boss bar after a follow notice had to be abandoned (plugged in by the
// on-screen celebrations; nothing until then).
void definir_barra_esconder(std::function<boost::asio::awaitable<void>(const json& cfg, std::string tipo)> f);

// The display name of a gift for the on-screen record (plugged in by the gift catalog).
void definir_nome_presente(std::function<std::string(State&, const std::string&)> f);

// The block-request worker: takes each queued request in turn and carries it out.
boost::asio::awaitable<void> worker(State& state);

}  // namespace principal
