#include "principal/partida/vigia_diario.hpp"

#include <string>

#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"

namespace principal {
namespace {

constexpr double CICLO = 60.0;
// Below the 120 s of silence after which the live counts as ended: a longer silence is never seen
// while the live is on, and with one look a minute a silence above this is always seen once.
constexpr double SILENCIO_MAXIMO = 60.0;

nucleo::PoolTrabalho& pool_arquivos() {
  static auto* p = new nucleo::PoolTrabalho(2, "vigia");
  return *p;
}

}  // namespace

std::string texto_silencio(double segundos) {
  auto minutos = nucleo::arredondar(segundos / 60.0);
  return "TikFinity conectado mas SEM mensagens há " + std::to_string(minutos) +
         " min. Se a live está no ar, algo parou de chegar.";
}

nucleo::awaitable<void> vigia_diario(FontesVigiaDiario f) {
  long long ciclo = 0;
  bool avisado = false;
  for (;;) {
    co_await nucleo::dormir(CICLO);
    ++ciclo;
    bool ws = f.ws_ok();
    auto ultimo = f.last_msg_t();
    bool live = f.live_ativo();
    if (ws && ultimo && live) {
      double silencio = nucleo::relogio().monotonico() - *ultimo;
      if (silencio > SILENCIO_MAXIMO) {
        if (!avisado) {
          avisado = true;
          f.diario("SILENCIO", texto_silencio(silencio), true);
        }
      } else {
        avisado = false;
      }
    } else if (!live) {
      avisado = false;
    }
    f.card_vigia_plataformas();
    if (ciclo % 5 == 0) f.diario_resumo();
    if (ciclo % 5 == 0 || f.problemas_sujos()) {
      auto job = f.escrever_problemas;  // a copy: the job may outlive a cancelled wait
      co_await nucleo::in_pool_em(pool_arquivos(), std::move(job));
    }
    if (ciclo % 2 == 0) {
      auto job = f.escrever_relatorio;
      co_await nucleo::in_pool_em(pool_arquivos(), std::move(job));
    }
  }
}

}  // namespace principal
