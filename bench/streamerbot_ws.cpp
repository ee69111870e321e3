// Reading Streamer.bot events: one 300-byte text frame per receber() over a real local TCP
// connection, the peer writing as fast as the reader takes them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "pares/tcp_roteirizado.hpp"
#include "programa/streamerbot/streamerbot_ws.hpp"

namespace {

void BM_Receber300Bytes(benchmark::State& estado) {
  std::atomic<bool> parar{false};
  const std::string inicio =
      "{\"event\": {\"source\": \"Twitch\", \"type\": \"ChatMessage\"}, \"data\": {\"msg\": \"";
  const std::string fim = "\"}}";
  const std::string evento = inicio + std::string(300 - inicio.size() - fim.size(), 'x') + fim;
  std::string lote;
  for (int i = 0; i < 64; ++i) lote += pares::quadro(1, evento);
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    l.escrever(pares::aceitar_ws(l.ler_cabecalho()));
    while (!parar) l.escrever(lote);
  });
  programa::streamerbot::ConexaoWS c("127.0.0.1", par.porta(), "/", 6.0);
  c.abrir();
  std::size_t bytes = 0;
  for (auto _ : estado) {
    auto m = c.receber(6.0, true);
    bytes += m ? m->size() : 0;
    benchmark::DoNotOptimize(m);
  }
  parar = true;
  c.fechar();
  estado.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Receber300Bytes);

}  // namespace
