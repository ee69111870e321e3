// The real program under a flood of comments: 5,000 comments naming a block, from 5,000 new
// followers, sent evenly over 5 s (VANTIRO_INUNDACAO_COMENTARIOS, VANTIRO_INUNDACAO_SEGUNDOS) to a
// game that keeps its connections (bench_pares_fora, in a process of its own, apart from the
// program's and this one's, listening with a queue of 5), the program as it ships.
// Its floor is what the game's round trips allow: one request's game commands (counted as the fake
// game saw them) sent over as many connections in flight as the program is set to use for a
// request's fills (comandos_ao_mesmo_tempo, set here to its default), each at a bare
// client's round trip to the same fake game (bench_piso_cliente, measured before and after the
// flood), so a request takes ceil(commands / connections) round trips and the window holds the
// window divided by that many requests, at most the comments sent. The time of one request with
// the road empty (comment frame to the marker's removal) is shown beside it: it is mostly the
// program's own CPU, not the game's. Reports the requests the game finished within the window
// (admitidos_na_janela) and until the road went quiet, their ratio to the floor (goal: at least
// 0.8), the loop thread's CPU per finished request (goal: at most 2.5 ms) and, beside it, each
// request's wall span at the game in the flood (its marker's first command to its removal: p50,
// p90, mean). VANTIRO_BENCH_BIN measures another build.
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
    bench::ParesFora pares(bench::Conexoes::mantem, 5);
    if (!pares.pronto()) {
      st.SkipWithError("os pares falsos não abriram");
      return;
    }
    apoio::PastaTemporaria casa;
    teste::OpcoesProgramaReal op = bench::opcoes_estrada(casa);
    op.extra["comandos_ao_mesmo_tempo"] = EM_VOO;
    pares.apontar(op);
    teste::ProgramaReal pr(op);
    if (const std::string e = bench::esperar_partida(pr, pares); !e.empty()) {
      st.SkipWithError(e.c_str());
      return;
    }
    const bench::Piso piso0 = bench::piso_cliente(pares.jogo(), bench::Conexoes::mantem, 3000);
    // Warms the program's caches; then one request at a time, with the road empty, counting its
    // commands.
    const bench::Comentarios serie = bench::comentar(pr, pares, 30);
    if (!serie.erro.empty()) {
      st.SkipWithError(serie.erro.c_str());
      return;
    }
    std::vector<double> pedido_ms;
    double comandos_soma = 0;
    const double lv0 = bench::cpu_laco(pr.p->pid());
    for (int i = 0; i < 20; ++i) {
      const auto t = pares.pedir("c", "serie" + std::to_string(i) + " 1", std::chrono::seconds(60));
      if (!t || (*t)[2] < 0) {
        st.SkipWithError("um pedido com a estrada vazia não terminou");
        return;
      }
      pedido_ms.push_back((*t)[2] / 1e6);
      comandos_soma += (*t)[3];
    }
    const double comandos_pedido = comandos_soma / static_cast<double>(pedido_ms.size());
    const double laco_vazio_ms = (bench::cpu_laco(pr.p->pid()) - lv0) * 1e3 / static_cast<double>(pedido_ms.size());
    std::this_thread::sleep_for(1s);
    const int pid = pr.p->pid();
    const double l0 = bench::cpu_laco(pid), c0 = bench::cpu_segundos(pid);
    const auto janela = pares.pedir("i", std::to_string(n) + " " + std::to_string(static_cast<long long>(janela_s * 1000)) + " flood",
                                    std::chrono::seconds(120));
    const auto fim = pares.pedir("q", "2000", std::chrono::seconds(600));
    if (!janela || !fim) {
      st.SkipWithError("os pares falsos não contaram a inundação");
      return;
    }
    const double na_janela = (*janela)[0];
    const double total = (*fim)[0];
    const double parede = (*fim)[1] / 1e3;
    const double laco = bench::cpu_laco(pid) - l0, cpu = bench::cpu_segundos(pid) - c0;
    const bench::Piso piso1 = bench::piso_cliente(pares.jogo(), bench::Conexoes::mantem, 3000);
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
    st.counters["ida_e_volta_ms"] = ida_volta_ms;
    st.counters["ida_e_volta_antes_ms"] = piso0.parede_us / 1e3;
    st.counters["ida_e_volta_depois_ms"] = piso1.parede_us / 1e3;
    st.counters["piso_pedido_ms"] = piso_pedido_ms;
    st.counters["piso_pedidos"] = piso;
    st.counters["admitidos_na_janela"] = na_janela;
    st.counters["admitidos_total"] = total;
    st.counters["razao_janela"] = na_janela / piso;
    st.counters["segundos_ate_quieto"] = parede;
    // Beside the flood's, the loop's CPU for a request with the road empty: the gap is what the
    // flood adds (the comments turned away while the queue is full, the longer queue).
    st.counters["laco_por_pedido_vazio_ms"] = laco_vazio_ms;
    st.counters["laco_por_pedido_ms"] = total > 0 ? laco * 1e3 / total : -1;
    st.counters["cpu_por_pedido_ms"] = total > 0 ? cpu * 1e3 / total : -1;
    st.counters["laco_pct_na_inundacao"] = parede > 0 ? laco / parede * 100.0 : -1;
    // Each request's wall span at the game in the flood, beside the loop's CPU for it.
    st.counters["pedido_na_inundacao_p50_ms"] = (*fim)[3];
    st.counters["pedido_na_inundacao_p90_ms"] = (*fim)[4];
    st.counters["pedido_na_inundacao_media_ms"] = (*fim)[5];
  }
}
BENCHMARK(inundacao)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
