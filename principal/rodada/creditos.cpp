// Gift credits and the reset of the block queue.
#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/rodada/state.hpp"

#include <stdexcept>

namespace principal {

namespace {

// A gift setting as a whole number; a value that is not one stops the grant with an error.
long long inteiro_presente(const Json& cfg, const char* chave, long long padrao) {
  auto it = cfg.find(chave);
  if (it == cfg.end()) return padrao;
  auto v = nucleo::para_inteiro(*it);
  if (!v) throw std::invalid_argument(std::string("configuração '") + chave +
                                      "' não é um número inteiro: " + it->dump());
  return *v;
}

bool verdade_da_chave_ou(const Json& cfg, const char* chave, bool padrao) {
  auto it = cfg.find(chave);
  // A missing key gives the default; a key that is present is judged by its truth value, whatever
  // its type.
  return it == cfg.end() ? padrao : nucleo::verdadeiro(*it);
}

}  // namespace

void State::add_credits(std::string_view user, long long n) {
  credits.somar(user, n);
  // Saved on each grant, so credits reach the disk without waiting for a later event.
  _save_credits();
}

void State::on_gift(std::string_view user, std::string_view nick, long long coins_each,
                    long long repeat) {
  anotar_nos_relatos(user, nick);
  // Holding the snapshot in a local keeps c valid and makes all the gift settings below come from
  // the same configuration.
  auto snap = cfg();
  const Json& c = *snap;
  const long long total = nucleo::multiplicar_saturado(coins_each, repeat);
  const long long por_presente = inteiro_presente(c, "creditos_por_presente", 5);
  const long long por_moeda = inteiro_presente(c, "creditos_por_moeda", 0);
  const long long minimas = inteiro_presente(c, "moedas_minimas", 1);
  // The minimum applies only when a coin value is given. Three gifts at 0 coins total 0, below the
  // default minimum of 1, yet still earn 5 x 3 = 15 credits.
  if (coins_each != 0 && total < minimas) {
    g_.log(nucleo::de_fora(nick) + ": presente abaixo do mínimo (" + std::to_string(total) +
           " moedas)");
    return;
  }
  // With 10 coins each, 3 repeats, 5 credits per gift and 2 per coin: 5 x 3 + 2 x 30 = 75.
  // Saturating arithmetic clamps huge inputs instead of overflowing.
  const long long ganhos = nucleo::somar_saturado(nucleo::multiplicar_saturado(por_presente, repeat),
                                                 nucleo::multiplicar_saturado(por_moeda, total));
  if (ganhos <= 0) return;
  add_credits(user, ganhos);
  g_.log("PRESENTE: " + nucleo::de_fora(nick) + " +" + std::to_string(ganhos) +
         " créditos (total: " + std::to_string(credits.valor(user)) + ")");
}

bool State::need_gift() const { return verdade_da_chave_ou(*cfg(), "exigir_presente", true); }

bool State::has_credit(std::string_view user) const {
  return !need_gift() || always(user) || credits.valor(user) > 0;
}

void State::use_credit(std::string_view user) {
  if (always(user)) return;
  long long v = credits.valor(user);
  // Stops at zero, so using a credit without having one leaves no debt.
  credits.definir(user, v > 1 ? v - 1 : 0);
  _save_credits();
}

std::size_t State::clear_queue(std::string_view origem) {
  const bool devolver = verdade_da_chave_ou(*cfg(), "devolver_creditos_ao_limpar", true);
  std::size_t n = 0, devolvidos = 0;
  for (;;) {
    PedidoBloco p;
    try {
      p = queue.get_nowait();
    } catch (const FilaVazia&) {
      break;  // an item set aside for the woken worker is already the worker's
    }
    ++n;
    // Undoes what admission booked: the block leaves the repetition history, the person's wait is
    // lifted and their pending count goes down. Without this, cleared requests would go on holding
    // back new ones.
    esquecer_bloco(p.bid);
    last_ok.erase(p.user);
    pendente_menos(p.user);
    if (p.used && devolver) {
      // Goes to credits directly because add_credits would rewrite the file for each refunded
      // request.
      credits.somar(p.user, 1);
      ++devolvidos;
    }
  }
  // One save for all refunds; with nothing given back the file would be written unchanged.
  if (devolvidos > 0) _save_credits();
  g_.marcar_reset(g_.relogio_mono());
  // Clearing an empty queue is reported to the panel only when it was asked for by hand.
  if (n > 0 || origem == "manual")
    g_.painel_evento("reset", Json{{"n", n}, {"origem", std::string(origem)}});
  return n;
}

}  // namespace principal
