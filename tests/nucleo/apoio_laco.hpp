// A loop driven by hand on a manual clock, for the runtime's tests.
#pragma once
#include <algorithm>
#include <functional>
#include <list>
#include <memory>

#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"

namespace teste {

struct LacoManual {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  nucleo::Laco laco;

  // Lambdas that make coroutines must outlive them (their captures live in the lambda).
  std::list<std::function<nucleo::awaitable<void>()>> fabricas;

  // Starts the task made by `fazer` from inside the loop, as the program would.
  nucleo::Tarefa iniciar(std::function<nucleo::awaitable<void>()> fazer) {
    nucleo::Tarefa t;
    auto& f = fabricas.emplace_back(std::move(fazer));
    laco.postar([&] { t = nucleo::spawn(f()); });
    laco.rodar_pendentes();
    return t;
  }

  // Runs `f` on the loop (inside its thread's mark), then lets the loop settle.
  void no_laco(const std::function<void()>& f) {
    laco.postar(f);
    laco.rodar_pendentes();
  }

  // Moves the clock in steps, letting the loop run between them.
  void avancar(double segundos, double passo = 0.25) {
    laco.rodar_pendentes();
    for (double t = 0; t < segundos - 1e-9; t += passo) {
      relogio->avancar(std::min(passo, segundos - t));
      laco.rodar_pendentes();
    }
  }
};

}  // namespace teste
