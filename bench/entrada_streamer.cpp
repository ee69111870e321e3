// The intake of the real program as a streamer runs it, against its floor, in the same seconds:
// a comment's frame from TikFinity to the first game command it causes, timed by the peers
// (bench_pares_fora, a process of their own, one steady clock for the frame's send and the
// command's arrival), comments from new followers, a game that keeps its connections.
//   - programa: the program (this build's or VANTIRO_BENCH_BIN: give it the release build) as a
//     streamer runs it: the shipped settings, every module on (the chat module with its Streamer.bot
//     and TikFinity readers), an open Streamer.bot, the panel served and polled as its page polls it
//     (one /api/estado a second), the companion-program search;
//   - estrada: another copy with the settings of the road benchmarks (bench_programa_jogos): the
//     panel off, no Streamer.bot open; the difference to programa is the configuration's share
//     (VANTIRO_ENTRADA_OUTRO=<vantiro>: that build instead, with the streamer's settings and its own
//     open Streamer.bot and panel poller, for two builds side by side);
//   - repasse: the floor, a bare relay in the program's place (bench_piso_repasse) that reads the
//     same kind of frame from the same peers' process and sends one command to the same game.
// The three take turns comment by comment (the order turning each time) so that the machine's load
// falls on all of them alike; VANTIRO_ENTRADA_RODADAS rounds (10) of VANTIRO_ENTRADA_COMENTARIOS
// comments each (30), every round on standard error with the machine's load (/proc/loadavg) beside
// it. Reports each one's p50 and p99 over every comment, the median of the rounds' p50s, the
// ratios to the relay, and the load at the start and the end. Each program comment waits for its
// request to end (the marker removed), so every comment finds the road empty.
// VANTIRO_ENTRADA_INTERVALO_MS spaces the comments as a live does; VANTIRO_ENTRADA_PAUSA=<s> prints
// the processes' ids and waits before the rounds, for a profiler (perf) to attach;
// VANTIRO_PARES_NODE=1 plays the peers with Node.js (bench/piso/pares_node.mjs).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "apoio_programa.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using namespace std::chrono_literals;

std::string carga() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}
double carga_1min() {
  std::ifstream f("/proc/loadavg");
  double x = 0;
  f >> x;
  return x;
}

// The program with the streamer's settings, pointed at `pares`: what ships, but for the waits
// between requests (none: every comment may ask) and the start at opening (the streamer's click).
teste::OpcoesProgramaReal opcoes_streamer(const apoio::PastaTemporaria& casa, const bench::ParesFora& pares) {
  teste::OpcoesProgramaReal op;
  op.binario = bench::binario();
  auto sb = programa::DEFAULT_CONFIG().at("streamerbot");
  // Node's peers bring no Streamer.bot: its reader then looks for one that is not open.
  sb["porta"] = pares.porta_streamerbot() > 0 ? pares.porta_streamerbot() : pares::porta_livre();
  op.extra = {{"cooldown_por_pessoa_segundos", 0},
              {"segundos_entre_pedidos", 0},
              {"iniciar_ao_abrir", true},
              {"modulos_ativos", nlohmann::ordered_json::object()},
              // "janela" serves the panel and opens no window here; the page is the peers' poller.
              {"painel_modo", "janela"},
              {"painel_porta", pares::porta_livre()},
              {"streamerbot", sb}};
  pares.apontar(op);
  op.ambiente["HOME"] = casa.caminho().string();
  // The companion-program search runs as it does for the streamer.
  op.ambiente["LUMASTREX_SEM_NAVEGADOR"] = "";
  return op;
}

struct Serie {
  std::vector<double> todos, p50_rodadas;
  std::vector<double> rodada;
  void fechar_rodada() {
    p50_rodadas.push_back(bench::quantil(rodada, 0.5));
    todos.insert(todos.end(), rodada.begin(), rodada.end());
    rodada.clear();
  }
};

void entrada_streamer(benchmark::State& st) {
  const int rodadas = static_cast<int>(bench::do_ambiente("VANTIRO_ENTRADA_RODADAS", 10));
  const int por_rodada = static_cast<int>(bench::do_ambiente("VANTIRO_ENTRADA_COMENTARIOS", 30));
  for (auto _ : st) {
    bench::ParesFora pares_s(bench::Conexoes::mantem), pares_e(bench::Conexoes::mantem);
    if (!pares_s.pronto() || !pares_e.pronto()) {
      st.SkipWithError("os pares falsos não abriram");
      return;
    }
    apoio::PastaTemporaria casa_s, casa_e;
    teste::ProgramaReal prog(opcoes_streamer(casa_s, pares_s));
    // VANTIRO_ENTRADA_OUTRO=<vantiro>: the second copy is that build with the streamer's settings
    // (two builds side by side in one run) in place of the road benchmarks' settings.
    const char* outro = std::getenv("VANTIRO_ENTRADA_OUTRO");
    teste::OpcoesProgramaReal op_e;
    if (outro && *outro) {
      op_e = opcoes_streamer(casa_e, pares_e);
      op_e.binario = outro;
    } else {
      op_e = bench::opcoes_estrada(casa_e);
      pares_e.apontar(op_e);
    }
    teste::ProgramaReal estr(op_e);
    for (auto [pr, pares] : {std::pair{&prog, &pares_s}, std::pair{&estr, &pares_e}})
      if (const std::string e = bench::esperar_partida(*pr, *pares); !e.empty()) {
        st.SkipWithError(e.c_str());
        return;
      }
    for (auto [pr, pares] : {std::pair{&prog, &pares_s}, std::pair{&estr, &pares_e}}) {
      if (pr == &estr && !(outro && *outro)) continue;  // the road's settings serve no panel
      const std::string porta = bench::porta_do_painel(pr->dados.caminho());
      if (porta.empty()) {
        st.SkipWithError("o painel não abriu a sua porta");
        return;
      }
      pares->pedir("p", porta);
    }
    apoio::Processo::Opcoes o;
    o.argumentos = {std::to_string(pares_s.porta_tikfinity_repasse()), std::to_string(pares_s.porta_jogo())};
    apoio::Processo repasse(VANTIRO_BENCH_REPASSE, o);
    if (!repasse.esperar_saida("pronto", 30s)) {
      st.SkipWithError(("o repasse não conectou: " + repasse.erros()).c_str());
      return;
    }
    // The open Streamer.bot heard from the chat's reader, the relay on its TikFinity.
    const auto limite = bench::Relogio::now() + 60s;
    for (;;) {
      auto n = pares_s.pedir("n", "");
      if (n && n->size() >= 7 && (*n)[5] >= 1 && ((*n)[6] >= 1 || pares_s.porta_streamerbot() == 0)) break;
      if (bench::Relogio::now() > limite) {
        st.SkipWithError("o programa não conectou ao Streamer.bot aberto, ou o repasse ao seu TikFinity");
        return;
      }
      std::this_thread::sleep_for(100ms);
    }
    std::array<Serie, 3> s;  // programa, estrada, repasse
    const char* nomes[] = {"programa", outro && *outro ? "outro" : "estrada", "repasse"};
    // VANTIRO_ENTRADA_INTERVALO_MS: a wait before each comment, as a live's comments come spaced
    // (the programs' caches and the processors' idle states cool between them).
    const auto intervalo = std::chrono::milliseconds(bench::do_ambiente("VANTIRO_ENTRADA_INTERVALO_MS", 0));
    auto um = [&](int quem) -> std::string {
      if (intervalo.count() > 0) std::this_thread::sleep_for(intervalo);
      const std::string user = "viewer" + std::to_string(bench::comentarios_feitos()++);
      if (quem == 2) {
        const auto t = pares_s.pedir("e", user, 60s);
        if (!t || t->empty() || (*t)[0] < 0) return "o repasse não mandou o comando ao jogo: " + repasse.erros();
        s[2].rodada.push_back((*t)[0] / 1e3);
        return "";
      }
      auto& pares = quem == 0 ? pares_s : pares_e;
      auto& pr = quem == 0 ? prog : estr;
      const auto t = pares.pedir("c", user + " 1", 60s);
      if (!t || t->size() < 4 || (*t)[0] < 0 || (*t)[2] < 0) {
        const std::string saida = pr.p->saida();
        return std::string("um comentário não chegou ao jogo (") + nomes[quem] + "); o fim da saída do programa: " +
               saida.substr(saida.size() - std::min<std::size_t>(saida.size(), 1500));
      }
      s[static_cast<std::size_t>(quem)].rodada.push_back((*t)[0] / 1e3);
      return "";
    };
    // A few first: the connections and the programs' caches are made as on a live.
    for (int i = 0; i < 15; ++i)
      if (const std::string e = um(i % 3); !e.empty()) {
        st.SkipWithError(e.c_str());
        return;
      }
    for (auto& x : s) x.rodada.clear();
    // VANTIRO_ENTRADA_PAUSA=<s>: the processes' ids, then a pause, for a profiler to attach.
    if (const long long pausa = bench::do_ambiente("VANTIRO_ENTRADA_PAUSA", 0); pausa > 0) {
      std::fprintf(stderr, "pids: programa %d estrada %d repasse %d\n", prog.p->pid(), estr.p->pid(), repasse.pid());
      std::this_thread::sleep_for(std::chrono::seconds(pausa));
    }
    const std::string carga_inicio = carga();
    std::vector<double> cargas;
    int vez = 0;
    for (int r = 0; r < rodadas; ++r) {
      const double c0 = carga_1min();
      for (int k = 0; k < por_rodada; ++k, ++vez)
        for (int j = 0; j < 3; ++j)
          if (const std::string e = um((vez + j) % 3); !e.empty()) {
            st.SkipWithError(e.c_str());
            return;
          }
      const double c1 = carga_1min();
      cargas.push_back((c0 + c1) / 2);
      std::fprintf(stderr, "rodada %d (carga %.2f-%.2f):", r + 1, c0, c1);
      for (std::size_t q = 0; q < 3; ++q)
        std::fprintf(stderr, "  %s p50 %.0f µs p99 %.0f µs", nomes[q], bench::quantil(s[q].rodada, 0.5),
                     bench::quantil(s[q].rodada, 0.99));
      std::fprintf(stderr, "\n");
      for (auto& x : s) x.fechar_rodada();
    }
    const std::string carga_fim = carga();
    std::fprintf(stderr, "carga da máquina no início: %s; no fim: %s\n", carga_inicio.c_str(), carga_fim.c_str());
    for (std::size_t q = 0; q < 3; ++q) {
      const std::string n = nomes[q];
      st.counters[n + "_p50_us"] = bench::quantil(s[q].todos, 0.5);
      st.counters[n + "_p99_us"] = bench::quantil(s[q].todos, 0.99);
      st.counters[n + "_mediana_p50_rodadas_us"] = bench::quantil(s[q].p50_rodadas, 0.5);
    }
    st.counters["programa_sobre_repasse_p50"] = st.counters["programa_p50_us"] / st.counters["repasse_p50_us"];
    st.counters[std::string(nomes[1]) + "_sobre_repasse_p50"] =
        st.counters[std::string(nomes[1]) + "_p50_us"] / st.counters["repasse_p50_us"];
    st.counters["carga_min"] = *std::min_element(cargas.begin(), cargas.end());
    st.counters["carga_max"] = *std::max_element(cargas.begin(), cargas.end());
    if (auto p = pares_s.pedir("p", "0")) {
      st.counters["consultas_painel"] = (*p)[0];
      st.counters["consultas_painel_falhas"] = (*p)[1];
    }
    st.counters["comentarios_cada"] = static_cast<double>(s[0].todos.size());
  }
}
BENCHMARK(entrada_streamer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
