// A process start tried again when it failed for a reason that passes (apoio/wine.hpp says which).
#pragma once
#include <chrono>
#include <thread>

namespace apoio {

inline constexpr int VEZES_DO_INICIO = 5;

inline void pausa_do_inicio() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

// Runs `iniciar` (one try: 0 when the process started, else the system's error code) again, after
// `pausar`, while it fails with an error `passageiro` accepts, `vezes` tries in all; the last answer.
template <class Iniciar, class Passageiro, class Pausar = void (*)()>
unsigned long iniciar_com_novas_tentativas(Iniciar&& iniciar, Passageiro&& passageiro, int vezes = VEZES_DO_INICIO,
                                           Pausar&& pausar = pausa_do_inicio) {
  unsigned long erro = iniciar();
  for (int feitas = 1; erro != 0 && feitas < vezes && passageiro(erro); ++feitas) {
    pausar();
    erro = iniciar();
  }
  return erro;
}

}  // namespace apoio
