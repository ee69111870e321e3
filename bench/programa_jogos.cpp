// The real program's cost per game command against the kinds of game it meets, each played by
// bench_pares_fora in a process of its own (apart from the program's and this one's), listening
// with a queue of 5: one that keeps its connections (argument 0), one that closes the connection
// after each reply and says so (1), one that answers each command only after 25 ms, as a game busy
// on its own tick does (2), and one that closes the connection after each reply without saying so,
// leaving the client to find it closed (3). The program runs as it ships (every module on, the
// unified chat taking TikFinity's frames from the live road's connection); comments naming a block
// go one after the other, each from a new follower, each once the request before it ended
// (VANTIRO_JOGOS_COMENTARIOS, 300; a third of that for the slow game). Reports, per game command:
// the process's CPU (cpu_por_comando_us), the same less what the program spends at rest over as
// long a time (measured for 20 s before the comments: cpu_liquido_por_comando_us), the loop
// thread's CPU (laco_por_comando_us), the loop thread's and every thread's wake-ups; the comment's
// frame to its first fill (p50, p99) and to its request's first game command, the intake
// (entrada_p50_us, entrada_p99_us).
// Beside them, the floor (piso_por_comando_us, the mean of piso_antes_us and piso_depois_us, measured
// right before and right after the comments): a bare client's CPU for the same request to the same
// game, from a process of its own as the program is one: what the machine's loopback and the
// game's wake-ups cost before any work of the program (razao_por_comando, the program's over it);
// and that client's wall time per request (piso_ida_e_volta_us), the unit of the serial round
// trips that stand before the first fill. VANTIRO_BENCH_BIN measures another build.
// VANTIRO_BENCH_CALLGRIND=<pasta> runs the program under callgrind and counts its instructions over
// the measured comments only (instrucoes_por_comando, instrucoes_por_comentario): every thread's,
// user space only, the same on a loaded machine (the CPU and time figures are then callgrind's).
// rajada_por_comando_us: every thread's CPU from each comment's frame to its request's end only,
// without the rest between requests; VANTIRO_JOGOS_INTERVALO_MS rests the program before each comment
// and VANTIRO_JOGO_CUSTO_US makes the game answer the commands in flight one by one.
#include <benchmark/benchmark.h>

#include <string>

#include "apoio_programa.hpp"

namespace {

using namespace std::chrono_literals;

void comandos_por_jogo(benchmark::State& st) {
  const int tipo = static_cast<int>(st.range(0));
  const auto conexoes = tipo == 1   ? bench::Conexoes::fecha
                        : tipo == 3 ? bench::Conexoes::fecha_calado
                                    : bench::Conexoes::mantem;
  const auto atraso = tipo == 2 ? 25ms : 0ms;
  int n = static_cast<int>(bench::do_ambiente("VANTIRO_JOGOS_COMENTARIOS", 300));
  if (tipo == 2) n = std::max(1, n / 3);
  for (auto _ : st) {
    bench::ParesFora pares(conexoes, 5, static_cast<int>(atraso.count()));
    if (!pares.pronto()) {
      st.SkipWithError("os pares falsos não abriram");
      return;
    }
    apoio::PastaTemporaria casa;
    teste::OpcoesProgramaReal op = bench::opcoes_estrada(casa);
    pares.apontar(op);
    bench::sob_callgrind(op, casa.caminho());
    teste::ProgramaReal pr(op);
    if (const std::string e = bench::esperar_partida(pr, pares); !e.empty()) {
      st.SkipWithError(e.c_str());
      return;
    }
    // A few comments first: the connections and the program's caches are made as on a live.
    if (auto c = bench::comentar(pr, pares, 5); !c.erro.empty()) {
      st.SkipWithError(c.erro.c_str());
      return;
    }
    const bench::Repouso parado = bench::repouso(pr.p->pid(), 20.0);
    // The floor on both sides of the comments, so that a change in the machine's load between
    // them shows as a gap between the two.
    bench::Piso piso_antes;
    if (tipo != 2) piso_antes = bench::piso_cliente(pares.jogo(), conexoes, 2000);
    const bool contando = bench::callgrind_ligar(pr.p->pid());
    const bench::Comentarios c = bench::comentar(pr, pares, n);
    const double instrucoes = contando ? bench::callgrind_desligar(pr.p->pid()) : -1;
    if (!c.erro.empty()) {
      st.SkipWithError(c.erro.c_str());
      return;
    }
    const double k = static_cast<double>(std::max<long long>(1, c.comandos));
    st.counters["comandos"] = static_cast<double>(c.comandos);
    if (contando) {
      st.counters["instrucoes_por_comando"] = instrucoes / k;
      st.counters["instrucoes_por_comentario"] = instrucoes / n;
    }
    st.counters["cpu_por_comando_us"] = c.cpu_s * 1e6 / k;
    st.counters["cpu_liquido_por_comando_us"] = (c.cpu_s - parado.cpu_pct / 100.0 * c.parede_s) * 1e6 / k;
    st.counters["cpu_repouso_pct"] = parado.cpu_pct;
    st.counters["laco_por_comando_us"] = c.laco_s * 1e6 / k;
    // each request alone, frame to end (VANTIRO_JOGOS_INTERVALO_MS rests between them)
    const double kr = static_cast<double>(std::max<long long>(1, c.rajadas_comandos));
    st.counters["comandos_rajadas"] = static_cast<double>(c.rajadas_comandos);
    st.counters["rajada_por_comando_us"] = c.rajadas_cpu_s * 1e6 / kr;
    st.counters["laco_rajada_por_comando_us"] = c.rajadas_laco_s * 1e6 / kr;
    st.counters["vezes_na_cpu_rajada_por_comando"] = static_cast<double>(c.rajadas_vezes) / kr;
    st.counters["acordadas_laco_por_comando"] = static_cast<double>(c.acordadas_laco) / k;
    st.counters["acordadas_por_comando"] = static_cast<double>(c.acordadas) / k;
    st.counters["primeira_fill_p50_ms"] = bench::quantil(c.ms, 0.5);
    st.counters["primeira_fill_p99_ms"] = bench::quantil(c.ms, 0.99);
    st.counters["entrada_p50_us"] = bench::quantil(c.entrada_us, 0.5);
    st.counters["entrada_p99_us"] = bench::quantil(c.entrada_us, 0.99);
    if (auto v = pares.pedir("n", "")) st.counters["conexoes_do_jogo"] = (*v)[3];
    // The slow game's floor is the kept one's: its 25 ms are waited, not spent.
    if (tipo != 2) {
      const bench::Piso piso = bench::piso_cliente(pares.jogo(), conexoes, 2000);
      st.counters["piso_antes_us"] = piso_antes.cpu_us;
      st.counters["piso_depois_us"] = piso.cpu_us;
      st.counters["piso_por_comando_us"] = (piso_antes.cpu_us + piso.cpu_us) / 2.0;
      st.counters["razao_por_comando"] = c.cpu_s * 1e6 / k / ((piso_antes.cpu_us + piso.cpu_us) / 2.0);
      // one serial round trip, for the first fill's floor
      st.counters["piso_ida_e_volta_us"] = (piso_antes.parede_us + piso.parede_us) / 2.0;
    }
  }
}
BENCHMARK(comandos_por_jogo)->ArgName("jogo")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
