// One Java command line through the Bedrock bridge's `exec` from 32 threads at once, as the game
// channel's workers send them: the step, the enciphered session (up to 50 in flight) and the fake
// Bedrock game in Node.js over a real socket. Reports the latency of one `exec` (p50_ms, p99_ms)
// and the lines per second the 32 threads get through.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pares/jogo_bedrock_falso.hpp"
#include "pares/servidor_http.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"

namespace {

namespace pb = programa::bedrock;
using Json = nlohmann::ordered_json;

pb::PassoPonte como_esta(const std::string& linha, const std::string&, const std::function<std::string()>&) {
  return {"cmd", linha};
}

void exec_32_threads(benchmark::State& st) {
  std::string motivo;
  if (!pares::JogoBedrockFalso::disponivel(&motivo)) {
    st.SkipWithError(motivo.c_str());
    return;
  }
  pb::traduzir_bedrock.ligar(como_esta);
  auto p = std::make_shared<pb::PonteJogo>(pb::fabrica_do_servidor());
  const auto porta = p->iniciar(pares::porta_livre(), "abcd", {});
  if (!porta) {
    st.SkipWithError("porta");
    return;
  }
  pares::JogoBedrockFalso jogo;
  jogo.conectar(*porta);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!p->ativo() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!p->ativo()) {
    st.SkipWithError("o jogo falso não entrou");
    return;
  }
  const Json cfg = {{"jogador", "Ana"}};
  constexpr int THREADS = 32, POR_THREAD = 50;
  std::vector<double> tempos;
  std::mutex m;
  long long linhas = 0;
  double segundos = 0;
  for (auto _ : st) {
    std::atomic<int> falhas{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> ths;
    for (int t = 0; t < THREADS; ++t)
      ths.emplace_back([&] {
        std::vector<double> meus;
        for (int i = 0; i < POR_THREAD; ++i) {
          const auto a = std::chrono::steady_clock::now();
          if (p->exec(cfg, "execute as @s at @s run setblock ~ ~-1 ~ stone") != "OK 1") ++falhas;
          meus.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
        }
        std::lock_guard g(m);
        tempos.insert(tempos.end(), meus.begin(), meus.end());
      });
    for (auto& t : ths) t.join();
    segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    linhas += THREADS * POR_THREAD;
    if (falhas) {
      st.SkipWithError("respostas que não foram OK 1");
      break;
    }
  }
  std::sort(tempos.begin(), tempos.end());
  if (!tempos.empty()) {
    st.counters["p50_ms"] = tempos[tempos.size() / 2];
    st.counters["p99_ms"] = tempos[tempos.size() * 99 / 100];
  }
  st.counters["linhas_por_s"] = segundos > 0 ? static_cast<double>(linhas) / segundos : 0.0;
  p.reset();
  pb::traduzir_bedrock.desligar();
}
BENCHMARK(exec_32_threads)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
