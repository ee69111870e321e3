// The real program at rest as a streamer runs it: its shipped modules (the chat module on) and the
// companion-program search, started against the fake game mod and the fake TikFinity (both in this
// process, apart from the program's), its panel served, and left past its
// first two minutes (VANTIRO_OCIOSO_AQUECER seconds, 120 by default), measured with the panel page
// open from the start. Then, each for VANTIRO_OCIOSO_SEGUNDOS (60):
//   1. at rest with the panel closed;
//   2. at rest with the panel page open in headless Chromium (its own scripts poll the snapshot once
//      a second and the mode cards theirs);
//   then 1,000 comments naming a block, each after the request before it ended (CPU and wake-ups per
//   game command, frame to first fill), and again
//   3. at rest with the panel closed and its lists full;
//   4. at rest with the panel open and its lists full.
// CPU is the process's user + system time over wall time (share of one core), read from /proc; the
// loop thread's own share, every thread's wake-ups per second and the threads living at its end (their
// names to standard error) beside it. Memory is what the
// program holds in RAM and in swap (bench::Memoria), read at rest and after the comments. `bash bench/ocioso.sh`
// runs it. VANTIRO_BENCH_BIN measures another build of the program.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "apoio_programa.hpp"

namespace {

using namespace std::chrono_literals;
using bench::Relogio;

// The panel page in headless Chromium until the object goes; empty `erro` once it drew.
struct PainelAberto {
  std::unique_ptr<apoio::Processo> p;
  std::string erro;
  explicit PainelAberto(const std::string& url) {
    const auto roteiro = std::filesystem::path(VANTIRO_BENCH_FONTES) / "tests" / "navegador" / "painel_aberto.mjs";
    apoio::Processo::Opcoes o;
    o.argumentos = {"node", roteiro.string(), url};
    p = std::make_unique<apoio::Processo>("/usr/bin/env", o);
    if (!p->esperar_saida("aberto", 60s)) erro = "a página do painel não abriu no Chromium: " + p->erros();
  }
  ~PainelAberto() {
    if (p && !p->esperar(0ms)) {
      p->fechar_entrada();
      if (!p->esperar(10s)) p->sinal(SIGKILL);
    }
  }
};

void anotar_memoria(benchmark::State& st, const std::string& nome, const bench::Memoria& m) {
  st.counters[nome + "_mb"] = m.total();
  st.counters[nome + "_residente_mb"] = m.residente;
  st.counters[nome + "_troca_mb"] = m.troca;
  st.counters[nome + "_anonima_mb"] = m.anonima;
  st.counters[nome + "_arquivos_mb"] = m.arquivos;
  st.counters[nome + "_pico_mb"] = m.pico;
}

void anotar(benchmark::State& st, const std::string& nome, const bench::Repouso& r) {
  st.counters[nome + "_cpu_pct"] = r.cpu_pct;
  st.counters[nome + "_laco_pct"] = r.laco_pct;
  st.counters[nome + "_acordadas_s"] = r.acordadas_s;
  st.counters[nome + "_threads"] = r.threads.n;
  std::fprintf(stderr, "%s: %d threads (%s)\n", nome.c_str(), r.threads.n, r.threads.nomes.c_str());
}

void programa_ocioso(benchmark::State& st) {
  const double segundos = static_cast<double>(bench::do_ambiente("VANTIRO_OCIOSO_SEGUNDOS", 60));
  const double aquecer = static_cast<double>(bench::do_ambiente("VANTIRO_OCIOSO_AQUECER", 120));
  const int comentarios = static_cast<int>(bench::do_ambiente("VANTIRO_OCIOSO_COMENTARIOS", 1000));
  for (auto _ : st) {
    bench::Contagem contagem;
    teste::OpcoesProgramaReal op;
    op.binario = bench::binario();
    op.extra = {{"exigir_seguir", false},
                {"cooldown_por_pessoa_segundos", 0},
                {"segundos_entre_pedidos", 0},
                {"painel_modo", "janela"},
                {"iniciar_ao_abrir", true},
                {"painel_porta", pares::porta_livre()},
                // The modules as shipped (the chat module on, with its own TikFinity connection
                // and its Streamer.bot reader looking for a Streamer.bot that is not open).
                {"modulos_ativos", nlohmann::ordered_json::object()},
                {"streamerbot", {{"ligado", false}, {"host", "127.0.0.1"}, {"porta", pares::porta_livre()},
                                 {"acao", "Mensagem do painel"}, {"usar_bot", true}}}};
    // The chat module's TikFinity connection and the live road's each get every frame.
    op.tikfinity_todas = true;
    const auto t0 = Relogio::now();
    // No game folder of this machine is found: the home folder is an empty one.
    apoio::PastaTemporaria casa;
    op.ambiente["HOME"] = casa.caminho().string();
    // The companion-program search runs as it does for the streamer (the test environment's
    // no-browser switch would skip it); the panel mode "janela" opens no window here.
    op.ambiente["LUMASTREX_SEM_NAVEGADOR"] = "";
    op.preparar_jogo = [&](pares::ModJogo& jogo) { bench::responder_contando(jogo, contagem, bench::Conexoes::mantem, 0ms); };
    teste::ProgramaReal pr(op);
    if (!pr.tf.esperar_conexao(1, 60s)) {
      st.SkipWithError("o programa não conectou ao TikFinity falso");
      return;
    }
    st.counters["ms_ate_tikfinity"] = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
    if (!pr.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) {
      st.SkipWithError("o programa não iniciou");
      return;
    }
    const std::string porta = bench::porta_do_painel(pr.dados.caminho());
    if (porta.empty()) {
      st.SkipWithError("o painel não abriu a sua porta");
      return;
    }
    const std::string url = "http://127.0.0.1:" + porta + "/";
    const int pid = pr.p->pid();
    const auto aquecido = t0 + std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(aquecer));
    // The first two minutes with the page open from the start: the program settling (the
    // companion-program search, the first connections, the page's first requests).
    {
      PainelAberto pagina(url);
      if (!pagina.erro.empty()) {
        st.SkipWithError(pagina.erro.c_str());
        return;
      }
      const double resta = std::chrono::duration<double>(aquecido - Relogio::now()).count();
      if (resta > 1) anotar(st, "inicio_aberto", bench::repouso(pid, resta));
    }
    std::this_thread::sleep_until(aquecido);

    anotar(st, "fechado", bench::repouso(pid, segundos));
    anotar_memoria(st, "memoria_ocioso", bench::memoria(pid));
    {
      PainelAberto pagina(url);
      if (!pagina.erro.empty()) {
        st.SkipWithError(pagina.erro.c_str());
        return;
      }
      std::this_thread::sleep_for(5s);  // the page's first requests settle
      anotar(st, "aberto", bench::repouso(pid, segundos));
    }

    const bench::Comentarios c = bench::comentar(pr, contagem, comentarios);
    if (!c.erro.empty()) {
      st.SkipWithError(c.erro.c_str());
      return;
    }
    if (c.comandos > 0) {
      st.counters["cpu_por_comando_us"] = c.cpu_s * 1e6 / static_cast<double>(c.comandos);
      st.counters["laco_por_comando_us"] = c.laco_s * 1e6 / static_cast<double>(c.comandos);
    }
    st.counters["primeira_fill_p50_ms"] = bench::quantil(c.ms, 0.5);
    st.counters["primeira_fill_p99_ms"] = bench::quantil(c.ms, 0.99);
    anotar_memoria(st, "memoria_apos_comentarios", bench::memoria(pid));

    std::this_thread::sleep_for(5s);
    anotar(st, "fechado_cheio", bench::repouso(pid, segundos));
    {
      PainelAberto pagina(url);
      if (!pagina.erro.empty()) {
        st.SkipWithError(pagina.erro.c_str());
        return;
      }
      std::this_thread::sleep_for(5s);
      anotar(st, "aberto_cheio", bench::repouso(pid, segundos));
    }
    st.counters["cpu_total_s"] = bench::cpu_segundos(pid);
  }
}
BENCHMARK(programa_ocioso)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
