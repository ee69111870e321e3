// How the start-up runs its long-running tasks: each under the runtime's guard (nucleo/guarda.hpp),
// either held until the run starts or running from the opening; and the automatic start.
//
//   principal::Envoltorios t(&inicio);
//   tarefas.push_back(t._tarefa_apos_iniciar("ws_loop", [&] { return ws_loop(state); }));
//   tarefas.push_back(t._tarefa_desde_abertura("vigia_diario", [&] { return vigia_diario(f); }));
#pragma once
#include <functional>
#include <string>

#include "nucleo/guarda.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/comum/tarefa_longa.hpp"

namespace principal {

// Waits for the run-start event (nullptr: a state without one, no wait), then runs `fn`.
nucleo::awaitable<void> _apos_iniciar(nucleo::Evento* inicio, FuncaoTarefa fn);

// The two wrappers, bound to the run-start event of one run state. The guard's name is the task
// function's own name.
class Envoltorios {
 public:
  explicit Envoltorios(nucleo::Evento* inicio) : inicio_(inicio) {}
  nucleo::awaitable<void> _tarefa_apos_iniciar(std::string nome, FuncaoTarefa fn) const;
  nucleo::awaitable<void> _tarefa_desde_abertura(std::string nome, FuncaoTarefa fn) const;

 private:
  nucleo::Evento* inicio_;
};

// What the automatic start reads of the run state and the first-run record.
struct AlvoAutoInicio {
  std::function<bool()> iniciado;
  std::function<bool()> iniciando;
  std::function<bool()> nick_pendente;
  std::function<nucleo::awaitable<bool>()> iniciar;  // iniciar_agora with the origin
};

// Tries the start once a second until the run is started; only sleeps while the nick is missing
// or another start is under way.
nucleo::awaitable<void> auto_iniciar(AlvoAutoInicio alvo);

}  // namespace principal
