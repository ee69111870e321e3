// The guard of long-running tasks: an unexpected failure is reported and only that task is
// started again after min(60, pausa × n) seconds, n being the failures counted for its name
// (shared by every task of that name, for the whole process). Ending normally ends it for good;
// a cancellation and an exit request pass straight through.
//
//   nucleo::spawn(nucleo::_guardado("ws_loop", [&] { return ws_loop(state); }));
//   nucleo::spawn(nucleo::_guardado("auto_iniciar", fabrica, /*religar=*/false));
//
// `fabrica` makes a new, not yet started run each time. The failure is reported through the hook
// (called inside the catch handler, the failure current) with the place
//   parte 'ws_loop' (parou com erro; religando em 15s, 3ª vez)   or   ... (parou com erro; não repete)
// The start-up plugs in the diary:  nucleo::relato_guarda.ligar(principal::diario_excecao);
// Unplugged, the report is a line on standard error.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nucleo/tarefas.hpp"

namespace nucleo {

inline Gancho<void(std::string_view onde)> relato_guarda{"relato_guarda", "nucleo", relatar_no_erro_padrao};

// Failures counted so far for `nome` (loop thread).
int falhas_da_guarda(std::string_view nome);

// The place text written for the n-th failure of `nome`.
std::string texto_da_guarda(std::string_view nome, int n, double pausa_s, bool religar);

awaitable<void> _guardado(std::string nome, std::function<awaitable<void>()> fabrica, bool religar = true,
                          double pausa = 5.0);

// The same for a task with a result: the value of the run that ended normally; nothing when it
// stopped after a failure with religar false.
template <class T>
awaitable<std::optional<T>> _guardado(std::string nome, std::function<awaitable<T>()> fabrica,
                                      bool religar = true, double pausa = 5.0) {
  auto r = std::make_shared<std::optional<T>>();
  std::function<awaitable<void>()> vazia = [fabrica = std::move(fabrica), r]() -> awaitable<void> {
    return [](awaitable<T> run, std::shared_ptr<std::optional<T>> r) -> awaitable<void> {
      r->emplace(co_await std::move(run));
    }(fabrica(), r);
  };
  awaitable<void> guardado = _guardado(std::move(nome), std::move(vazia), religar, pausa);
  co_await std::move(guardado);
  co_return std::move(*r);
}

}  // namespace nucleo
