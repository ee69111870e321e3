// The Bedrock link's hot path once encryption is on: every command leaves as compact JSON,
// enciphered with AES-256-CFB8 and framed. Goal: a 300-byte command under 20 µs.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "nucleo/json.hpp"
#include "programa/bedrock/conexao/bedrock_conexao.hpp"
#include "programa/bedrock/conexao/bedrock_cripto.hpp"
#include "programa/bedrock/conexao/bedrock_sessao.hpp"

namespace {

using namespace programa::bedrock;

// A command as the bridge sends it, about 300 bytes on the wire.
nucleo::json comando_300() {
  nucleo::json corpo = {{"version", 42},
                        {"commandLine", "execute as @a at @s run summon minecraft:zombie ~ ~1 ~ {CustomName:'\"Presente do "
                                        "Fulano de Tal\"',PersistenceRequired:1b,Health:20.0f,Tags:[\"vantiro\",\"presente\"]}"},
                        {"origin", {{"type", "player"}}}};
  return {{"header",
           {{"version", 1},
            {"requestId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
            {"messagePurpose", "commandRequest"},
            {"messageType", "commandRequest"}}},
          {"body", corpo}};
}

const nucleo::EstiloJson COMPACTO_CRU{-1, ",", ":", false, false, true};

void BM_CifrarEMontar(benchmark::State& estado) {
  Cifra cifra(std::string(32, '\x11'), std::string(16, '\x22'));
  const nucleo::json msg = comando_300();
  for (auto _ : estado) {
    std::string texto = nucleo::dumps(msg, COMPACTO_CRU);
    benchmark::DoNotOptimize(montar_quadro(BIN, cifra.cifrar(texto)));
  }
  estado.counters["bytes"] = static_cast<double>(nucleo::dumps(msg, COMPACTO_CRU).size());
}
BENCHMARK(BM_CifrarEMontar)->Unit(benchmark::kMicrosecond);

void BM_Decifrar300(benchmark::State& estado) {
  Cifra cifra(std::string(32, '\x11'), std::string(16, '\x22'));
  const std::string dados(300, 'c');
  for (auto _ : estado) benchmark::DoNotOptimize(cifra.decifrar(dados));
}
BENCHMARK(BM_Decifrar300)->Unit(benchmark::kMicrosecond);

// The whole send of an enciphered session, the socket write included; the peer drains the other
// end of a socket pair on its own thread.
void BM_EnviarJsonCifrado(benchmark::State& estado) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    estado.SkipWithError("socketpair");
    return;
  }
  auto con = std::make_unique<Conexao>();
  con->sock.assign(boost::asio::ip::tcp::v4(), fds[0]);
  std::thread dreno([fd = fds[1]] {
    char buf[65536];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  });
  {
    Sessao s(std::move(con), {"127.0.0.1", 1}, "GET /b HTTP/1.1", {}, "");
    s.instalar_cifra(std::make_unique<Cifra>(std::string(32, '\x11'), std::string(16, '\x22')));
    const nucleo::json msg = comando_300();
    for (auto _ : estado) s.enviar_json(msg);
  }
  dreno.join();
  ::close(fds[1]);
}
BENCHMARK(BM_EnviarJsonCifrado)->Unit(benchmark::kMicrosecond);

}  // namespace
