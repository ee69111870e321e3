// What the three OBS modules (mortes, overlays, sons) share: the address of an overlay page on the
// panel's port, the game's running death count, and a background thread that takes one step every
// so many seconds of the program's clock until it is stopped.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "modulos/contrato.hpp"

namespace nucleo {
class Sinal;
}

namespace modulos {

// "http://127.0.0.1:<porta>/overlay/<pagina>", or "" while the panel has no port (service
// `painel_porta` missing, failing, or giving none or 0).
std::string endereco_overlay(const Contexto& ctx, std::string_view pagina);
// The program's count of the player's deaths since it started (service `mc_mortes`); nothing when
// the service is missing, fails, or gives a negative number.
std::optional<long long> mortes_do_programa(const Contexto& ctx);

// A named thread that runs `passo` every `periodo` seconds (waits on nucleo::relogio, so a manual
// clock decides when) until parar(); a failure of one step goes to `falhou` (inside the catch
// handler) and the next step still comes. The destructor stops and joins it.
class FioPeriodico {
 public:
  FioPeriodico(std::string nome, double periodo, std::function<void()> passo, std::function<void()> falhou);
  ~FioPeriodico();
  FioPeriodico(const FioPeriodico&) = delete;
  FioPeriodico& operator=(const FioPeriodico&) = delete;
  // Ends the thread once its current wait or step ends; twice is harmless.
  void parar();

 private:
  std::shared_ptr<nucleo::Sinal> parar_;
  std::thread fio_;
};

}  // namespace modulos
