/*
 * Times real block requests one after another and turns the figures into advice for the player.
 * medir takes the engine lock for each swap while a collector records the commands run, then
 * passes the timings and the fill commands to resumo_medicao, which builds the text without
 * touching the game. A file-wide flag keeps a second measurement from starting, because the
 * collector is shared. Two small guard types clear the flag and close the collector on every exit,
 * cancellation included.
 */
#include "principal/console/comandos_medir.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/diario/diario.hpp"
#include "principal/rodada/pedido_bloco.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"

namespace principal {
namespace {

constexpr std::array<std::string_view, 5> BLOCOS = {"stone", "dirt", "sand", "gravel", "clay"};
const std::string IGUAIS(64, '=');

// A plain bool with no locking, so medir and medindo have to run on the same thread.
bool medicao_ativa = false;

// Marks the measurement for its whole life, whatever way the task ends.
struct MarcaMedicao {
  MarcaMedicao() { medicao_ativa = true; }
  ~MarcaMedicao() { medicao_ativa = false; }
  // Copying is forbidden because the destructor of a copy would clear the flag while the
  // measurement is still running.
  MarcaMedicao(const MarcaMedicao&) = delete;
  MarcaMedicao& operator=(const MarcaMedicao&) = delete;
};

// Closes the collector when the swap ends, failure and cancellation included.
struct Coletor {
  Coletor() { medidor_ligar(); }
  ~Coletor() {
    if (!fechado) medidor_desligar();
  }
  std::vector<std::pair<double, std::string>> fechar() {
    // Set before the collector is closed so that the destructor does not close it a second time.
    // If the collector hands back nothing, the caller gets an empty list.
    fechado = true;
    auto l = medidor_desligar();
    return l ? std::move(*l) : std::vector<std::pair<double, std::string>>{};
  }
  Coletor(const Coletor&) = delete;
  Coletor& operator=(const Coletor&) = delete;
  bool fechado = false;
};

std::string f(double x, int casas) { return nucleo::fixo(x, casas); }
std::string i(long long n) { return nucleo::str_inteiro(n); }

}  // namespace

std::vector<std::string> blocos_da_medicao(long long n) {
  // Holding k to at least 1 ensures there is a swap to summarise: 0 gives stone alone, 3 gives
  // stone, dirt and sand, and 99 gives the five.
  long long k = std::clamp<long long>(n, 1, static_cast<long long>(BLOCOS.size()));
  return {BLOCOS.begin(), BLOCOS.begin() + k};
}

bool eh_fill(std::string_view comando) {
  // The blank before "fill" is required, so "execute ... run fill ... replace" counts, but a
  // command that begins with "fill" does not.
  return comando.find(" fill ") != std::string_view::npos &&
         comando.find(" replace") != std::string_view::npos;
}

AreaMedida area_da_medicao(const nlohmann::ordered_json& cfg) {
  // Returns null for a missing key, since operator[] on a const object needs the key to exist; the
  // readers below then fall back to their defaults.
  auto valor = [&](const char* k) {
    return cfg.is_object() && cfg.contains(k) ? cfg[k] : nlohmann::ordered_json();
  };
  AreaMedida a;
  // The lower bounds keep vol() at 512 or more (256 * (1 + 0 + 1)), so the percentage in
  // resumo_medicao never divides by zero.
  a.below = std::max<long long>(1, nucleo::inteiro_ou(valor("profundidade_abaixo"), 24));
  a.acima = std::max<long long>(0, nucleo::inteiro_ou(valor("altura_relevo_acima"), 200));
  a.interval = nucleo::real_ou(valor("segundos_entre_pedidos"), 8.0);
  return a;
}

std::vector<std::string> resumo_medicao(const std::vector<VoltaMedida>& voltas,
                                        const std::vector<std::pair<double, std::string>>& fills,
                                        const AreaMedida& a) {
  std::vector<std::string> l;
  if (voltas.empty()) return l;
  // The extremes start from the first swap, which is why the empty case has to return above.
  double soma = 0, menor = voltas[0].segundos, maior = voltas[0].segundos;
  long long cmds = 0, nfills = 0;
  for (const auto& v : voltas) {
    soma += v.segundos;
    menor = std::min(menor, v.segundos);
    maior = std::max(maior, v.segundos);
    cmds += static_cast<long long>(v.comandos);
    nfills += static_cast<long long>(v.fills);
  }
  const long long n = static_cast<long long>(voltas.size());
  const double media = soma / static_cast<double>(n);
  const long long vol = a.vol();
  l.push_back(IGUAIS);
  l.push_back("MEDIÇÃO: cada pedido levou em média " + f(media, 2) + "s (de " + f(menor, 2) +
              "s a " + f(maior, 2) + "s)");
  // Whole-number division rounds down: 7 commands over 2 swaps show as 3.
  l.push_back("   " + i(cmds / n) + " comandos por pedido, " + i(nfills / n) +
              " deles fills; área de " + i(vol) + " blocos (" + i(a.below) + " para baixo + " +
              i(a.acima) + " para cima)");
  if (!fills.empty()) {
    double lento = fills[0].first, total = 0;
    for (const auto& [s, c] : fills) {
      lento = std::max(lento, s);
      total += s;
    }
    l.push_back("   fill mais lento: " + f(lento, 2) + "s | fill médio: " +
                f(total / static_cast<double>(fills.size()), 2) + "s");
  }
  // The slower of the two sets the pace: with an interval of 10 s, an average of 2.5 s gives 6
  // requests per minute and an average of 12 s gives 5.
  l.push_back("   intervalo configurado: " + f(a.interval, 1) + "s -> capacidade ~" +
              f(60.0 / std::max(a.interval, media), 0) + " pedidos por minuto");
  if (media > a.interval) {
    l.push_back("   PROBLEMA: o pedido leva MAIS que o intervalo (" + f(media, 1) + "s > " +
                f(a.interval, 1) + "s), então a fila nunca esvazia sozinha.");
    // Dropping the decimals and adding 2 always lands more than a second above the average: 9.4 s
    // suggests 11.
    l.push_back("   dica: digite 'intervalo " + i(static_cast<long long>(media) + 2) +
                "' (cada bloco fica um pouco mais) ou diminua a área (abaixo).");
  }
  if (media >= 1.5) {
    // Halves, then thirds, with floors so the advice stays usable. With 24 down and 200 up (57600
    // blocks) the pairs are 12/100, 28928 blocks and 50% less, and 8/66, 19200 blocks and 67%
    // less. With 6/12 the first pair equals the current area and is skipped.
    const std::array<std::pair<long long, long long>, 2> pares = {
        std::pair{std::max(6LL, a.below / 2), std::max(12LL, a.acima / 2)},
        std::pair{std::max(4LL, a.below / 3), std::max(8LL, a.acima / 3)}};
    for (const auto& [prof, alt] : pares) {
      long long area = 256 * (prof + alt + 1);
      // A pair that would not cut the area has nothing to offer (the area is already small).
      if (area >= vol) continue;
      l.push_back("   dica: 'profundidade " + i(prof) + "' e 'acima " + i(alt) +
                  "' cortam a área para " + i(area) + " blocos (" + i(100 - (100 * area) / vol) +
                  "% menos trabalho para o jogo)");
    }
  } else if (media <= a.interval) {
    // Reached below 1.5 s and only if the request also fits the interval. A 1.2 s average with a 1
    // s interval gets the PROBLEMA lines instead.
    l.push_back(
        "   O jogo está rápido: o que limita a fila é o intervalo entre pedidos (digite 'intervalo "
        "3' para mais pedidos por minuto).");
  }
  l.push_back("   Mande estas linhas para quem estiver te ajudando.");
  l.push_back(IGUAIS);
  return l;
}

bool medindo() { return medicao_ativa; }

boost::asio::awaitable<void> medir(State& state, long long n, DependenciasMedir deps) {
  auto log_ = [&](std::string_view t) {
    if (deps.log)
      deps.log(t);
    else
      log(t);
  };
  if (medicao_ativa) {
    // Both would share the one collector and mix their commands.
    log_(MEDICAO_EM_ANDAMENTO);
    co_return;
  }
  // Created after the check above, because a refused call that built this object would clear the
  // running measurement's flag when it ended. No co_await lies between the check and this line, so
  // another task on the same thread cannot slip in.
  MarcaMedicao marca;
  // Read once before the swaps, so the summary describes the settings at the start even if they
  // change meanwhile.
  const AreaMedida area = area_da_medicao(*state.cfg());
  log_("MEDIÇÃO: vou trocar o chão 3 vezes (pedra, terra, areia). Fique parado em terra/pedra, num "
       "mundo de teste. Não digite nada até terminar.");
  std::vector<VoltaMedida> voltas;
  std::vector<std::pair<double, std::string>> fills;
  for (const std::string& bid : blocos_da_medicao(n)) {
    std::vector<std::pair<double, std::string>> coletados;
    double dt = 0;
    {
      // Opened before waiting for the lock, so commands finished by another request during the
      // wait are collected, and the wait counts in the time.
      Coletor coletor;
      const double t0 = nucleo::relogio().monotonico();
      {
        // The inner braces release the lock as soon as the swap ends, so other requests can run
        // during the pause between swaps.
        nucleo::Trava::Posse posse = co_await state.engine_lock.trancar();
        // Named first: GCC 12 may destroy temporaries of a co_await expression twice.
        boost::asio::awaitable<bool> pedido = deps.run_request
                                                  ? deps.run_request(state, "Medidor", bid)
                                                  : run_request(state, "Medidor", bid);
        // The returned bool is not read, so a swap is timed and counted whichever value comes
        // back.
        co_await std::move(pedido);
      }
      coletados = coletor.fechar();
      dt = nucleo::relogio().monotonico() - t0;
    }
    // The command count is taken here, before the loop moves the fills out to the shared list.
    VoltaMedida v{dt, coletados.size(), 0};
    for (auto& par : coletados) {
      if (!eh_fill(par.second)) continue;
      ++v.fills;
      fills.push_back(std::move(par));
    }
    voltas.push_back(v);
    // The pause lies outside both the lock and the timing, so it does not affect the averages.
    co_await nucleo::dormir(1.0);
  }
  for (const auto& linha : resumo_medicao(voltas, fills, area)) log_(linha);
}

}  // namespace principal
