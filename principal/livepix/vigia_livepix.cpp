#include "principal/livepix/vigia_livepix.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/cliente_livepix.hpp"
#include "principal/livepix/doacoes_livepix.hpp"
#include "principal/livepix/regras_livepix.hpp"
#include "principal/rodada/state.hpp"
#include "plataforma/motivo.hpp"

namespace principal::livepix {

nucleo::awaitable<void> _lp_dormir(double segundos) {
  // On the monotonic clock: a change of the computer's time must not hold the next fetch off.
  const double prazo = nucleo::relogio().monotonico() + segundos;
  while (nucleo::relogio().monotonico() < prazo && !LP().acordar.load()) co_await nucleo::dormir(0.5);
  LP().acordar = false;
}

double lp_intervalo(const JsonLP& lp) {
  double s = 6.0;
  auto it = lp.is_object() ? lp.find("intervalo_s") : lp.end();
  if (lp.is_object() && it != lp.end() && lp_verdadeiro(*it)) {
    // A hand-edited value that is not a number keeps the default pause.
    auto v = it->is_string() ? nucleo::ler_real(it->get<std::string>()) : nucleo::para_real(*it);
    if (v && std::isfinite(*v)) s = *v;
  }
  return std::max(3.0, s);
}

std::shared_ptr<nucleo::Evento> lp_proximo_fim_de_ciclo() {
  auto& ev = LP().fim_ciclo;
  if (!ev) ev = std::make_shared<nucleo::Evento>();
  return ev;
}

namespace {

constexpr double LP_CORTE_VISTOS = 600;  // past it, the 200 seen longest ago go

void fim_de_ciclo() {
  auto ev = lp_proximo_fim_de_ciclo();
  LP().fim_ciclo = std::make_shared<nucleo::Evento>();
  ev->definir();
}

void mudar_estado(const std::string& estado, const std::string& msg, std::optional<bool> primeira = std::nullopt) {
  LP().d.mudar([&](DadosLivePix& d) {
    d.estado = estado;
    d.msg = msg;
    if (primeira) d.primeira = *primeira;
  });
}

std::string texto_do_prazo() {
  return "o LivePix não respondeu em " + std::to_string(static_cast<long long>(LP_PRAZO_S)) +
         " segundos (internet lenta, firewall ou antivírus bloqueando?). Não vou insistir sozinho (para não "
         "arriscar a sua conta do LivePix): clique em “Tentar de novo”.";
}

void cortar_vistos() {
  auto& vistos = LP().vistos;
  if (vistos.size() <= LP_CORTE_VISTOS) return;
  std::vector<std::pair<double, std::string>> ordem;
  ordem.reserve(vistos.size());
  for (const auto& [id, t] : vistos) ordem.emplace_back(t, id);
  std::stable_sort(ordem.begin(), ordem.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < 200 && i < ordem.size(); ++i) vistos.erase(ordem[i].second);
}

// One successful fetch: the first pass records, later ones hand over what is new.
nucleo::awaitable<void> tratar_itens(State& state, const JsonLP& itens) {
  // Monotonic, as it only orders the cut: after a change of the computer's time, ids seen now must
  // not count as older than those seen before, or they would go first and come back as new.
  const double agora = nucleo::relogio().monotonico();
  const bool primeira = LP().d.copia().primeira;
  if (primeira) {
    std::map<std::string, double> novos;
    for (const auto& it : itens) novos[lp_texto(it.value("id", JsonLP("")))] = agora;
    LP().vistos = std::move(novos);
    LP().d.mudar([](DadosLivePix& d) { d.primeira = false; });
    co_return;
  }
  JsonLP novos = JsonLP::array();
  for (const auto& it : itens) {
    std::string id = lp_texto(it.value("id", JsonLP("")));
    if (LP().vistos.count(id)) continue;
    LP().vistos[id] = agora;
    novos.push_back(it);
  }
  if (novos.empty()) co_return;
  JsonLP doacoes = _lp_parear(novos);
  for (auto& d : doacoes) {
    // One donation that fails is told in the diary; the cycle's next donations still run.
    try {
      auto tratar = livepix_doacao(state, d, false);
      co_await std::move(tratar);
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      lp_diario_excecao("livepix (doação)");
    }
  }
}

}  // namespace

nucleo::awaitable<void> vigia_livepix(State& state) {
  for (;;) {
    enum class Falha { nenhuma, livepix, outra } falha = Falha::nenhuma;
    std::string texto_falha;
    std::string anterior_estado, anterior_msg;
    JsonLP itens;
    try {
      const JsonLP lp = livepix_cfg(*state.cfg());
      if (!lp_verdadeiro(lp["ligado"])) {
        mudar_estado("desligado", "", true);
        fim_de_ciclo();
        co_await _lp_dormir(2.0);
        continue;
      }
      if (!lp_verdadeiro(lp["client_id"]) || !lp_verdadeiro(lp["client_secret"])) {
        mudar_estado("erro", "Faltam o Client ID e o Client Secret.", true);
        fim_de_ciclo();
        co_await _lp_dormir(3.0);
        continue;
      }
      {
        const DadosLivePix d = LP().d.copia();
        anterior_estado = d.estado;
        anterior_msg = d.msg;
      }
      if (anterior_estado != "ok" && anterior_estado != "erro") mudar_estado("conectando", "Conectando…");
      try {
        // The requests end when this wait does: a reply that trickles in cannot keep a worker.
        const auto ate = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long long>(LP_PRAZO_S * 1000.0));
        auto buscar = nucleo::in_pool(
            [ate](const JsonLP& config_lp) {
              PrazoLP prazo(ate, texto_do_prazo());
              return livepix_buscar(config_lp);
            },
            lp);
        auto com_prazo = nucleo::com_prazo(std::move(buscar), LP_PRAZO_S);
        itens = co_await std::move(com_prazo);
      } catch (const nucleo::TempoEsgotado&) {
        throw LivePixErro(texto_do_prazo());
      }
      if (anterior_estado != "ok") {
        std::string t = "Conectado ao LivePix.";
        if (auto escopo = LP().d.copia().escopo_ok)
          t += " (permissões usadas: " + (escopo->empty() ? std::string("padrão") : *escopo) + ")";
        _lp_log(t, "ok");
      }
      LP().d.mudar([](DadosLivePix& d) {
        d.estado = "ok";
        d.msg = "Conectado";
        d.erros = 0;
      });
    } catch (const LivePixErro& e) {
      falha = Falha::livepix;
      texto_falha = e.what();
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      falha = Falha::outra;
      texto_falha = nucleo::cortar(plataforma::motivo_atual(), 160);
      lp_diario_excecao("livepix (consulta)");
    }

    if (falha == Falha::livepix) {
      bool bloqueado = false;
      LP().d.mudar([&](DadosLivePix& d) {
        d.erros += 1;
        bloqueado = d.bloqueio.has_value();
      });
      if (anterior_estado != "erro" || anterior_msg != texto_falha) _lp_log(texto_falha, "erro");
      // Right after a connected cycle the one automatic retry keeps the ids seen, so a donation
      // made during a short drop is still handled; every other path starts over with a first pass.
      const bool retomar = anterior_estado == "ok" && !bloqueado;
      mudar_estado("erro", texto_falha, retomar ? std::nullopt : std::optional<bool>(true));
      fim_de_ciclo();
      if (anterior_estado != "ok" && !bloqueado) {
        for (;;) {
          if (LP().acordar.load()) break;
          if (!lp_verdadeiro(livepix_cfg(*state.cfg())["ligado"])) break;
          co_await nucleo::dormir(0.5);
        }
        LP().acordar = false;
      } else {
        const long long erros = LP().d.copia().erros;
        co_await _lp_dormir(bloqueado ? 3.0 : std::min(300.0, 30.0 * static_cast<double>(erros)));
      }
      continue;
    }
    if (falha == Falha::outra) {
      mudar_estado("erro", texto_falha, true);
      fim_de_ciclo();
      co_await _lp_dormir(30.0);
      continue;
    }

    {
      auto tratar = tratar_itens(state, itens);
      co_await std::move(tratar);
    }
    cortar_vistos();
    fim_de_ciclo();
    const double pausa = lp_intervalo(livepix_cfg(*state.cfg()));
    co_await nucleo::dormir(pausa);
  }
}

}  // namespace principal::livepix
