// The hotkey registrar: makes a cleaned hotkey list live in the system. One worker thread,
// "atalhos", takes every combination of the list, waits for presses and calls back the owner with
// the pressed entry; `trocar` replaces it all at once; `estado` says, per hotkey text, whether the
// system gave the combination ("ok"), it is held elsewhere ("em_uso"), the keyboard has no such key
// ("sem_tecla") or there is no display server to take it, or the one there was went away ("sem_tela").
//
//   programa::atalhos::Registrador r([](const json& a) { rodar(a); });
//   r.trocar(limpar_lista(cfg["atalhos"]));   // blocks up to ~5 s: never on the loop
//   json e = r.estado();                       // {"Ctrl+Alt+K": "ok", ...}
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "nucleo/json.hpp"
#include "plataforma/teclas_globais.hpp"

namespace programa::atalhos {

using nucleo::json;

class Registrador {
 public:
  using AoApertar = std::function<void(const json& atalho)>;
  using Fornecedor = std::function<std::unique_ptr<plataforma::TeclasGlobais>()>;
  struct Prazos {
    double parar = 2.0;   // for the old worker to end
    double pronto = 3.0;  // for the new worker to finish registering
  };

  explicit Registrador(AoApertar ao_apertar, Fornecedor fornecedor = plataforma::teclas_globais);
  Registrador(AoApertar ao_apertar, Fornecedor fornecedor, Prazos prazos);
  // Stops the worker; one still busy in a callback is left to end by itself.
  ~Registrador();
  Registrador(const Registrador&) = delete;
  Registrador& operator=(const Registrador&) = delete;

  // Stops the current worker, then registers `lista` on a new one. Whole calls never overlap: the
  // last call's list ends up registered and no worker is left that `parar` cannot reach.
  void trocar(const json& lista);
  // Stops the current worker; returns once it ended or after the stop deadline.
  void parar();
  // A copy of the outcome of the last registration.
  json estado() const;

 private:
  struct Comum;
  struct Trabalhador;
  void parar_sem_troca();

  std::shared_ptr<Comum> comum_;
  Fornecedor fornecedor_;
  Prazos prazos_;
  std::mutex troca_;  // one whole `trocar` at a time
  std::mutex lock_;   // guards atual_
  std::shared_ptr<Trabalhador> atual_;
};

}  // namespace programa::atalhos
