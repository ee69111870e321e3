#include "principal/dados_live/reset_fila.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

std::string numero_geral(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

bool reset_fila_tique(State& state) {
  auto cfg = state.cfg();
  double minutos = 0.0;
  auto it = cfg->find("limpar_fila_a_cada_minutos");
  if (it != cfg->end() && nucleo::verdadeiro(*it)) {
    auto n = nucleo::para_real(*it);
    if (!n) throw std::invalid_argument("configuração 'limpar_fila_a_cada_minutos' não é um número: " + it->dump());
    minutos = *n;
  }
  if (!(minutos > 0)) return false;
  // Counted on the monotonic clock: setting the computer's time forward empties no queue early.
  if (nucleo::relogio().monotonico() < PN.reset_ref.load() + minutos * 60.0) return false;
  const std::size_t n = state.clear_queue("auto");
  log("Fila reiniciada automaticamente (a cada " + numero_geral(minutos) + " min): " + std::to_string(n) +
      " pedido(s) descartado(s).");
  diario("RESET", "reinício automático da fila: " + std::to_string(n) + " pedido(s) descartado(s)");
  return true;
}

nucleo::awaitable<void> vigia_reset_fila(State& state) {
  for (;;) {
    co_await nucleo::dormir(1.0);
    reset_fila_tique(state);
  }
}

}  // namespace principal
