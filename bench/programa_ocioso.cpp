// The real program at rest and after a live: started against the fake game mod and the fake
// TikFinity, it is left idle (60 s unless VANTIRO_OCIOSO_SEGUNDOS says otherwise) while its CPU time
// and resident memory are read from /proc; then 1,000 comments naming a block arrive, one after the
// first fill of the one before, and the memory is read again. Also reports how long the program
// took from its start to the TikFinity connection. `bash bench/ocioso.sh` runs it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// The process's user + system CPU seconds.
double cpu_segundos(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  std::getline(f, linha);
  // Fields after the command name in parentheses: state is field 3; utime 14, stime 15.
  std::istringstream s(linha.substr(linha.rfind(')') + 2));
  std::string campo;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && s >> campo; ++i) {
    if (i == 14) utime = std::stoull(campo);
    if (i == 15) stime = std::stoull(campo);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory in MB.
double rss_mb(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind("VmRSS:", 0) == 0) return std::stod(linha.substr(6)) / 1024.0;
  return 0.0;
}

void programa_ocioso(benchmark::State& st) {
  const char* env = std::getenv("VANTIRO_OCIOSO_SEGUNDOS");
  const double segundos = env ? std::atof(env) : 60.0;
  std::atomic<int> fills{0};
  std::atomic<long long> comandos{0};  // every command the fake game received
  for (auto _ : st) {
    teste::OpcoesProgramaReal op;
    op.extra = {{"exigir_seguir", false}, {"cooldown_por_pessoa_segundos", 0}, {"segundos_entre_pedidos", 0}};
    const auto t0 = Relogio::now();
    teste::ProgramaReal pr(op);
    pr.jogo.responder_com([&](const std::string& cmd) -> std::optional<pares::Resposta> {
      ++comandos;
      if (cmd.find(" run fill ") != std::string::npos) {
        ++fills;
        return pares::ModJogo::ok("1");
      }
      return std::nullopt;
    });
    if (!pr.tf.esperar_conexao(1, 60s)) {
      st.SkipWithError("o programa não conectou ao TikFinity falso");
      return;
    }
    st.counters["ms_ate_tikfinity"] = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
    if (!pr.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) {
      st.SkipWithError("o programa não iniciou");
      return;
    }
    std::this_thread::sleep_for(2s);  // the start's own work settles
    const int pid = pr.p->pid();
    const double c0 = cpu_segundos(pid);
    const auto w0 = Relogio::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
    const double c1 = cpu_segundos(pid);
    const double parede = std::chrono::duration<double>(Relogio::now() - w0).count();
    st.counters["cpu_ocioso_pct"] = (c1 - c0) / parede * 100.0;
    st.counters["rss_ocioso_mb"] = rss_mb(pid);

    const double c_antes = cpu_segundos(pid);
    const long long n_antes = comandos;
    for (int i = 0; i < 1000; ++i) {
      const int antes = fills;
      const std::string user = "viewer" + std::to_string(i);
      if (!pr.tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Viewer " + std::to_string(i)},
                                        {"comment", "pedra"}})) {
        st.SkipWithError("o TikFinity falso não enviou um comentário");
        return;
      }
      const auto limite = Relogio::now() + 10s;
      while (fills == antes && Relogio::now() < limite) std::this_thread::sleep_for(1ms);
      if (fills == antes) {
        st.SkipWithError("um comentário não chegou ao jogo");
        return;
      }
      if (i % 100 == 99) pr.jogo.limpar();  // the fake keeps every command it got
    }
    std::this_thread::sleep_for(3s);  // the last requests end
    // The program's CPU over the comments, shared among every command the game got meanwhile
    // (the requests' own and the watchers' periodic ones).
    if (comandos > n_antes)
      st.counters["cpu_por_comando_us"] = (cpu_segundos(pid) - c_antes) * 1e6 / static_cast<double>(comandos - n_antes);
    st.counters["rss_apos_1000_mb"] = rss_mb(pid);
    st.counters["cpu_total_s"] = cpu_segundos(pid);
  }
}
BENCHMARK(programa_ocioso)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
