// The whole live road in this process: a comment sent by the fake TikFinity over its WebSocket to
// the first fill command that the fake game mod receives over HTTP (router, chat intake, block
// queue, worker, announcement, marker, command runner). Reports the median and the 99th
// percentile over 1,000 comments (counters mediana_ms and p99_ms), each sent after the previous
// request ended; a comment the fake could not send stops the run as an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/console_saida.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using principal::Json;
using Relogio = std::chrono::steady_clock;

long long agora_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Relogio::now().time_since_epoch()).count();
}

void comentario_ao_primeiro_fill(benchmark::State& st) {
  // Standard output is the benchmark's report; the program's console lines go to standard error.
  principal::console_no_erro_padrao(true);
  apoio::PastaTemporaria pasta;
  // The diary goes to its file in that folder, as in the real program.
  principal::definir_pastas(pasta.caminho(), pasta.caminho());
  pares::ModJogo jogo;
  pares::TikFinityFalso tf;
  std::atomic<long long> primeira_fill{0};
  jogo.responder_com([&](const std::string& cmd) -> std::optional<pares::Resposta> {
    if (cmd.find(" run fill ") != std::string::npos) {
      long long zero = 0;
      primeira_fill.compare_exchange_strong(zero, agora_ns());
      return pares::ModJogo::ok("1");
    }
    return std::nullopt;
  });
  Json c = programa::DEFAULT_CONFIG();
  c["minecraft_api"] = jogo.base();
  c["tikfinity_ws"] = tf.url();
  c["jogador"] = "Streamer01";
  c["exigir_seguir"] = false;
  c["cooldown_por_pessoa_segundos"] = 0;
  c["segundos_entre_pedidos"] = 0;
  auto cfg = std::make_shared<const Json>(std::move(c));

  principal::FontesEstrada f;
  f.cfg = [cfg] { return cfg; };
  f.dicionario = principal::dicionario_de_leitura(principal::build_dictionary(*cfg));
  f.pasta_dados = pasta.caminho();
  f.arquivo_acoes = pasta.caminho() / "acoes_presentes.txt";
  f.ganchos_state.log = [](std::string_view) {};
  f.ganchos_state.log_file = [](std::string_view) {};
  f.ganchos_state.diario = [](std::string_view, std::string_view, bool) {};
  principal::EstradaAoVivo e(std::move(f));

  nucleo::Laco laco;
  nucleo::Tarefa tarefas;
  laco.postar([&] {
    std::vector<nucleo::awaitable<void>> todas;
    for (auto& t : e.tarefas()) todas.push_back(t.fn());
    tarefas = nucleo::spawn(nucleo::reunir(std::move(todas)));
  });
  auto ate = [&](const std::function<bool()>& pronto) {
    auto fim = Relogio::now() + std::chrono::seconds(10);
    laco.rodar_ate([&] { return pronto() || Relogio::now() > fim; });
    return pronto();
  };
  // The fake sends to the connection it holds: wait until its side of the handshake is done too,
  // not only the program's.
  if (!ate([&] { return tarefas.valida() && e.state().ws_ok && tf.esperar_conexao(1, std::chrono::milliseconds(0)); })) {
    st.SkipWithError("o TikFinity falso não conectou");
    return;
  }

  std::vector<double> ms;
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      const std::string user = "viewer" + std::to_string(i);
      primeira_fill = 0;
      const long long t0 = agora_ns();
      if (!tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Viewer " + std::to_string(i)},
                                     {"comment", "pedra"}})) {
        st.SkipWithError("o TikFinity falso não enviou um comentário");
        break;
      }
      if (!ate([&] { return primeira_fill != 0; })) {
        st.SkipWithError("um comentário não chegou ao jogo");
        break;
      }
      ms.push_back(static_cast<double>(primeira_fill - t0) / 1e6);
      // The next comment waits until this request has ended.
      ate([&] { return e.state().queue.empty() && e.state().pending[user] == 0; });
      // The fake keeps every command it received; emptied per comment (its storage stays), so its
      // own growth never delays an answer.
      jogo.limpar();
    }
  }
  tarefas.cancelar();
  laco.rodar_ate([&] { return tarefas.terminou(); });
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    st.counters["mediana_ms"] = ms[ms.size() / 2];
    st.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
}
BENCHMARK(comentario_ao_primeiro_fill)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
