// The real program under a flood of comments: 5,000 comments naming a block, from 5,000 viewers,
// sent evenly over 5 s (VANTIRO_INUNDACAO_COMENTARIOS, VANTIRO_INUNDACAO_SEGUNDOS) to a game that
// keeps its connections (the fake game mod, in the benchmark's process, apart from the program's).
// Its floor is what the game's round trips allow: one request's game commands (counted as the fake
// game saw them) sent over as many connections in flight as the program is set to use for a
// request's fills (comandos_ao_mesmo_tempo, set here to its default), each at a bare
// client's round trip to the same fake game (bench_piso_cliente, measured before and after the
// flood), so a request takes ceil(commands / connections) round trips and the window holds the
// window divided by that many requests, at most the comments sent. The time of one request with
// the road empty (comment frame to the marker's removal) is shown beside it: it is mostly the
// program's own CPU, not the game's. Reports the requests the game finished within the window
// (admitidos_na_janela) and until the road went quiet, their ratio to the floor (goal: at least
// 0.8), and the loop thread's CPU per finished request (goal: at most 2.5 ms).
// VANTIRO_BENCH_BIN measures another build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "apoio_programa.hpp"

namespace {

using namespace std::chrono_literals;

// The fills a request keeps in flight, given to the program: the floor's connections.
constexpr int EM_VOO = 8;

void inundacao(benchmark::State& st) {
  const int n = static_cast<int>(bench::do_ambiente("VANTIRO_INUNDACAO_COMENTARIOS", 5000));
  const double janela_s = static_cast<double>(bench::do_ambiente("VANTIRO_INUNDACAO_SEGUNDOS", 5));
  for (auto _ : st) {
    bench::Contagem contagem;
    apoio::PastaTemporaria casa;
    teste::OpcoesProgramaReal op = bench::opcoes_estrada(casa);
    op.extra["comandos_ao_mesmo_tempo"] = EM_VOO;
    op.preparar_jogo = [&](pares::ModJogo& jogo) {
      bench::responder_contando(jogo, contagem, bench::Conexoes::mantem, 0ms);
    };
    teste::ProgramaReal pr(op);
    if (const std::string e = bench::esperar_partida(pr); !e.empty()) {
      st.SkipWithError(e.c_str());
      return;
    }
    const bench::Piso piso0 = bench::piso_cliente(pr.jogo.base(), bench::Conexoes::mantem, 3000);
    // Warms the program's caches; then one request at a time, with the road empty, counting its
    // commands and the most it had in flight (bounded by its own speed, so only shown).
    const bench::Comentarios serie = bench::comentar(pr, contagem, 30);
    if (!serie.erro.empty()) {
      st.SkipWithError(serie.erro.c_str());
      return;
    }
    std::vector<double> pedido_ms;
    pr.jogo.limpar();
    const long long k0 = contagem.comandos;
    const double lv0 = bench::cpu_laco(pr.p->pid());
    int em_voo_visto = 1;
    for (int i = 0; i < 20; ++i) {
      const long long fins = contagem.fins;
      const auto t0 = bench::Relogio::now();
      pr.tf.enviar_evento("chat", {{"uniqueId", "serie" + std::to_string(i)}, {"nickname", "Serie"}, {"comment", "pedra"}});
      const auto limite = t0 + 20s;
      while (contagem.fins == fins && bench::Relogio::now() < limite) std::this_thread::sleep_for(100us);
      pedido_ms.push_back(std::chrono::duration<double, std::milli>(bench::Relogio::now() - t0).count());
      for (const auto& k : pr.jogo.comandos()) em_voo_visto = std::max(em_voo_visto, k.em_andamento);
      pr.jogo.limpar();
    }
    const double comandos_pedido = static_cast<double>(contagem.comandos - k0) / static_cast<double>(pedido_ms.size());
    const double laco_vazio_ms = (bench::cpu_laco(pr.p->pid()) - lv0) * 1e3 / static_cast<double>(pedido_ms.size());
    std::this_thread::sleep_for(1s);
    pr.jogo.limpar();
    const int pid = pr.p->pid();
    const double l0 = bench::cpu_laco(pid), c0 = bench::cpu_segundos(pid);
    const long long f0 = contagem.fins;
    const auto w0 = bench::Relogio::now();
    const auto passo = std::chrono::duration<double>(janela_s / n);
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_until(w0 + std::chrono::duration_cast<bench::Relogio::duration>(passo * i));
      pr.tf.enviar_evento("chat", {{"uniqueId", "flood" + std::to_string(i)},
                                   {"nickname", "Flood " + std::to_string(i)},
                                   {"comment", "pedra"}});
    }
    std::this_thread::sleep_until(w0 + std::chrono::duration_cast<bench::Relogio::duration>(std::chrono::duration<double>(janela_s)));
    const long long na_janela = contagem.fins - f0;
    // Then until the road is quiet: no request ended for 2 s.
    long long ultimo = contagem.fins;
    auto quieto = bench::Relogio::now();
    while (bench::Relogio::now() - quieto < 2s && bench::Relogio::now() - w0 < 300s) {
      std::this_thread::sleep_for(50ms);
      if (contagem.fins != ultimo) {
        ultimo = contagem.fins;
        quieto = bench::Relogio::now();
        if (contagem.fins - f0 > 0 && (contagem.fins - f0) % 200 == 0) pr.jogo.limpar();
      }
    }
    const double parede = std::chrono::duration<double>(quieto - w0).count();
    const long long total = contagem.fins - f0;
    const double laco = bench::cpu_laco(pid) - l0, cpu = bench::cpu_segundos(pid) - c0;
    const bench::Piso piso1 = bench::piso_cliente(pr.jogo.base(), bench::Conexoes::mantem, 3000);
    if (piso0.parede_us <= 0 || piso1.parede_us <= 0) {
      st.SkipWithError("o cliente mínimo não mediu a ida e volta ao jogo falso");
      return;
    }
    const double ida_volta_ms = std::min(piso0.parede_us, piso1.parede_us) / 1e3;
    const double piso_pedido_ms = std::ceil(comandos_pedido / EM_VOO) * ida_volta_ms;
    const double piso = std::min(static_cast<double>(n), janela_s * 1000.0 / piso_pedido_ms);
    st.counters["pedido_vazio_p50_ms"] = bench::quantil(pedido_ms, 0.5);
    st.counters["comandos_por_pedido"] = comandos_pedido;
    st.counters["conexoes_em_voo"] = EM_VOO;
    st.counters["em_voo_visto"] = em_voo_visto;
    st.counters["ida_e_volta_ms"] = ida_volta_ms;
    st.counters["ida_e_volta_antes_ms"] = piso0.parede_us / 1e3;
    st.counters["ida_e_volta_depois_ms"] = piso1.parede_us / 1e3;
    st.counters["piso_pedido_ms"] = piso_pedido_ms;
    st.counters["piso_pedidos"] = piso;
    st.counters["admitidos_na_janela"] = static_cast<double>(na_janela);
    st.counters["admitidos_total"] = static_cast<double>(total);
    st.counters["razao_janela"] = static_cast<double>(na_janela) / piso;
    st.counters["segundos_ate_quieto"] = parede;
    // Beside the flood's, the loop's CPU for a request with the road empty: the gap is what the
    // flood adds (the comments turned away while the queue is full, the longer queue).
    st.counters["laco_por_pedido_vazio_ms"] = laco_vazio_ms;
    st.counters["laco_por_pedido_ms"] = total > 0 ? laco * 1e3 / static_cast<double>(total) : -1;
    st.counters["cpu_por_pedido_ms"] = total > 0 ? cpu * 1e3 / static_cast<double>(total) : -1;
    st.counters["laco_pct_na_inundacao"] = laco / parede * 100.0;
  }
}
BENCHMARK(inundacao)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
