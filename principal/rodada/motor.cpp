/*
 * Lets an exclusive action overtake queued block requests: it raises the waiting count, shuts the
 * gate, and only then asks for the engine lock. The count covers the action holding the lock as
 * well as those waiting, so the gate stays shut until the last one leaves. The guard class and the
 * free functions share this path.
 */
#include "principal/rodada/motor.hpp"

#include <algorithm>
#include <exception>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "principal/diario/diario.hpp"
#include "principal/rodada/trabalhadores.hpp"

namespace principal {

namespace {

SaidaMotor padrao() {
  SaidaMotor s;
  s.log = [](std::string_view t) { log(t); };
  s.log_file = [](std::string_view t) { diario("INFO", t); };
  s.diario = [](std::string_view tag, std::string_view msg, bool flag) { diario(tag, msg, flag); };
  return s;
}

SaidaMotor& atual() {
  static SaidaMotor s = padrao();
  return s;
}

// With two actions counted, the first call leaves 1 and the gate shut; the second leaves 0 and
// opens it.
void dar_volta(PortaMotor& s) {
  *s.prio_waiting = std::max(0LL, *s.prio_waiting - 1);
  if (*s.prio_waiting == 0) s.queue_gate->definir();
}

}  // namespace

void definir_saida_motor(SaidaMotor saida) {
  SaidaMotor p = padrao();
  // Filling the gaps here lets callers invoke these members without testing for empty.
  if (!saida.log) saida.log = p.log;
  if (!saida.log_file) saida.log_file = p.log_file;
  if (!saida.diario) saida.diario = p.diario;
  atual() = std::move(saida);
}

const SaidaMotor& saida_motor() { return atual(); }

nucleo::awaitable<void> _Exclusivo::entrar() {
  if (!ativo_ || dentro_) co_return;
  co_await entrar_exclusivo(s_, true, nome_, nick_);
  // Set only after a normal return: a failed wait has already given its count back, so the
  // destructor must not do it again.
  dentro_ = true;
}

void _Exclusivo::sair() {
  if (!ativo_ || !dentro_) return;
  dentro_ = false;
  sair_exclusivo(s_, true);
}

nucleo::awaitable<void> entrar_exclusivo(PortaMotor s, bool ativo, std::string nome, std::string nick) {
  if (!ativo) co_return;
  // No suspension from here to the lock request: nobody sees the count raised with the gate open.
  *s.prio_waiting += 1;
  s.queue_gate->limpar();
  const double t0 = nucleo::relogio().monotonico();
  // Read before the request, because afterwards this caller holds the lock itself.
  const bool busy = s.engine_lock->travada();
  std::exception_ptr falha;
  try {
    co_await s.engine_lock->adquirir();
  } catch (...) {
    falha = std::current_exception();
  }
  if (falha) {
    dar_volta(s);
    std::rethrow_exception(falha);
  }
  if (busy) {
    saida_motor().log("Ação '" + nome + "' de " + nucleo::de_fora(nick) + " passou na frente da fila (esperou " +
                      nucleo::fixo(nucleo::relogio().monotonico() - t0, 1) +
                      "s o pedido em andamento terminar)");
  }
}

void sair_exclusivo(PortaMotor s, bool ativo) {
  if (!ativo) return;
  s.engine_lock->soltar();
  dar_volta(s);
}

PortaMotor porta_motor(State& state) { return state.porta_motor(); }

}  // namespace principal
