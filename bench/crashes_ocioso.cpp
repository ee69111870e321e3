// The real program at rest beside a game folder whose crash-reports folder holds N old reports (0
// and 20,000, a streamer's folder after years of play): the run started against the fake game mod
// and the fake TikFinity, the game's log followed, the panel closed. After VANTIRO_CRASHES_AQUECER
// seconds (20) its CPU over VANTIRO_CRASHES_SEGUNDOS (60): the share of one core, the loop
// thread's share and the wake-ups per second, and its memory. The crash files already seen must
// cost the idle program nothing: they are one set apart from the game-watch record that the
// snapshot and the log follower copy every second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apoio_programa.hpp"
#include "pares/jogo_pasta.hpp"

namespace {

using namespace std::chrono_literals;

void crashes_ocioso(benchmark::State& st) {
  const long long n = st.range(0);
  const double segundos = static_cast<double>(bench::do_ambiente("VANTIRO_CRASHES_SEGUNDOS", 60));
  const double aquecer = static_cast<double>(bench::do_ambiente("VANTIRO_CRASHES_AQUECER", 20));
  for (auto _ : st) {
    pares::JogoPasta jogo;
    jogo.linhas({"[10:00:00] [main/INFO]: Loading Minecraft 1.20.1", "[10:00:01] [Server thread/INFO]: Done (1.2s)!"});
    const auto pasta = jogo.raiz() / "crash-reports";
    std::filesystem::create_directories(pasta);
    // Old reports, from before any run of the program: none is told, all become known.
    const auto antigo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (long long i = 0; i < n; ++i) {
      const auto p = pasta / ("crash-2021-01-01_00." + std::to_string(i) + "-server.txt");
      std::ofstream(p) << "---- Minecraft Crash Report ----\n";
      std::filesystem::last_write_time(p, antigo);
    }
    std::filesystem::last_write_time(pasta, antigo);
    teste::OpcoesProgramaReal op;
    op.binario = bench::binario();
    op.extra = {{"pasta_logs_minecraft", jogo.raiz().string()}, {"iniciar_ao_abrir", true}};
    apoio::PastaTemporaria casa;
    op.ambiente["HOME"] = casa.caminho().string();
    teste::ProgramaReal pr(op);
    if (!pr.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s) || !pr.no_diario("pasta do Minecraft: ", 60s)) {
      st.SkipWithError("o programa não iniciou ou não achou a pasta do jogo");
      return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(aquecer));
    const bench::Repouso r = bench::repouso(pr.p->pid(), segundos);
    st.counters["cpu_pct"] = r.cpu_pct;
    st.counters["laco_pct"] = r.laco_pct;
    st.counters["acordadas_s"] = r.acordadas_s;
    st.counters["memoria_mb"] = bench::memoria(pr.p->pid()).total();
  }
}
BENCHMARK(crashes_ocioso)->ArgName("crashes")->Arg(0)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
