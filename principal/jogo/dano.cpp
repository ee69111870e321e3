/*
 * Spots lines that hurt the player and spaces such hits: holding the lock, a caller sleeps out the
 * interval, then stamps its turn.
 */
#include "principal/jogo/dano.hpp"

#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace principal {

bool _da_dano_no_jogador(const std::vector<std::string>& linhas) {
  for (const auto& l : linhas) {
    // The added blanks let the word match at either end of a line.
    const std::string t = " " + nucleo::minusculas(l) + " ";
    if (t.find(" damage ") != std::string::npos && t.find("execute as @e") == std::string::npos) return true;
  }
  return false;
}

nucleo::awaitable<void> _esperar_vez_do_dano(VezDano& vez) {
  co_await _esperar_vez_do_dano(vez._trava_dano, vez._ultimo_dano);
}

nucleo::awaitable<void> _esperar_vez_do_dano(nucleo::Trava& trava, double& ultimo) {
  // Held across the sleep only; a cancellation lets it go with the scope.
  auto posse = co_await trava.trancar();
  // Last turn at 10.0, now 10.2: sleeps 0.35 s.
  const double espera = ultimo + DANO_INTERVALO_S - nucleo::relogio().monotonico();
  if (espera > 0) co_await nucleo::dormir(espera);
  // Read anew, so the next wait counts from after the sleep.
  ultimo = nucleo::relogio().monotonico();
}

}  // namespace principal
