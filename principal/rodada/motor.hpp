// Turns on the player's chunk: one engine lock held by the block request or exclusive action that
// is working, a gate that stops the block-request worker before its next request, and the scoped
// guards with which an action takes the engine (`_Exclusivo`) or pretends to (`_SemTrava`).
//
//   _Exclusivo ex(porta, ativo, nome, nick);
//   co_await ex.entrar();     // leaving the scope (normally, by an error or a cancellation) leaves it
//
// The members themselves live with the run's State (made by `engine`); the guard only borrows them.
// Everything here runs on the loop's thread.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

// The three engine members of one State.
struct PortaMotor {
  nucleo::Trava* engine_lock = nullptr;
  nucleo::Evento* queue_gate = nullptr;
  long long* prio_waiting = nullptr;
};

// Console and diary lines of the action engine (replaceable in tests; default: the diary).
struct SaidaMotor {
  std::function<void(std::string_view)> log;
  std::function<void(std::string_view)> log_file;
  std::function<void(std::string_view tag, std::string_view msg, bool flag)> diario;
};
void definir_saida_motor(SaidaMotor saida);  // empty members: back to the diary
const SaidaMotor& saida_motor();

class _Exclusivo {
 public:
  _Exclusivo(PortaMotor s, bool ativo, std::string nome, std::string nick)
      : s_(s), ativo_(ativo), nome_(std::move(nome)), nick_(std::move(nick)) {}
  _Exclusivo(const _Exclusivo&) = delete;
  _Exclusivo& operator=(const _Exclusivo&) = delete;
  ~_Exclusivo() { sair(); }

  // Closes the gate, then waits (no time-out) for the lock. A failed or cancelled wait gives the
  // count back and reopens the gate when it was the last, then passes the failure on.
  nucleo::awaitable<void> entrar();
  // Lets the lock go and reopens the gate when it was the last; runs once, also from the destructor.
  void sair();

  bool ativo() const { return ativo_; }
  bool dentro() const { return dentro_; }

 private:
  PortaMotor s_;
  bool ativo_;
  std::string nome_, nick_;
  bool dentro_ = false;
};

// The same hand-over for callers that cannot keep a guard object across their own hooks (the live
// router enters in one hook and leaves in another): `entrar_exclusivo` waits like `entrar`;
// `sair_exclusivo` must follow every entry that returned normally, and only those.
nucleo::awaitable<void> entrar_exclusivo(PortaMotor s, bool ativo, std::string nome, std::string nick);
void sair_exclusivo(PortaMotor s, bool ativo);

// The engine members of the run's State (made on first use).
class State;
PortaMotor porta_motor(State& state);

// The guard of the same shape that takes nothing.
class _SemTrava {
 public:
  nucleo::awaitable<void> entrar() { co_return; }
  void sair() {}
};

}  // namespace principal
