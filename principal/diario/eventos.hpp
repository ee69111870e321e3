// Numbered live events: every happening of the live that the program acts upon gets a number that
// its diary lines carry, and one closing "RESULTADO" line when all its parts have ended.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/contexto.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

struct Evento {
  long long id = 0;
  std::string kind;
  std::string who;
  double t0 = 0;
  // Changed on the loop thread only.
  int abertos = 1;
  int cmds = 0;
  int lentos = 0;
  int semmud = 0;

  // Failure texts may arrive from a thread that carries the task's context.
  void anotar_falha(std::string texto);
  std::vector<std::string> falhas() const;
  std::size_t n_falhas() const;

 private:
  mutable std::mutex m_;
  std::vector<std::string> falhas_;
};
using EventoPtr = std::shared_ptr<Evento>;

// The current event of the running task, inherited by the tasks it starts; none elsewhere.
inline const nucleo::VarContexto<EventoPtr> _EV{"tf_ev"};

// `_EV`: the current event of the running task (none on threads of their own).
EventoPtr evento_atual();
// Makes `ev` current and gives back what was current before, to put back with `restaurar_evento`.
[[nodiscard]] EventoPtr definir_evento(EventoPtr ev);
void restaurar_evento(EventoPtr anterior);

// Makes an event current for a scope.
class EventoCorrente {
 public:
  explicit EventoCorrente(EventoPtr ev) : anterior_(definir_evento(std::move(ev))) {}
  ~EventoCorrente() { restaurar_evento(std::move(anterior_)); }
  EventoCorrente(const EventoCorrente&) = delete;
  EventoCorrente& operator=(const EventoCorrente&) = delete;

 private:
  EventoPtr anterior_;
};

// Opens an event with one open part (the caller's) and writes its opening line.
EventoPtr ev_new(std::string_view kind, std::string_view who, std::string_view detail = "");
// One more open part.
void ev_open(const EventoPtr& ev);
// Closes one part; the last close writes the closing line.
void ev_done(const EventoPtr& ev, std::string_view extra = "");

// Runs `coro` as one part of `ev` (the event becomes current for the rest of this task) and closes
// that part when it ends, also when cancelled. An ordinary failure becomes the diary's exception
// entry for "tarefa do evento" and goes no further; a cancellation or an exit request goes on after
// the close. Meant to run as a task of its own.
nucleo::awaitable<void> executar_ev(EventoPtr ev, nucleo::awaitable<void> coro);

// Numbering starts again at 1 (tests only; a program run starts at 1 by itself).
void reiniciar_numeracao_eventos();

}  // namespace principal
