// The unified chat's hot paths: one chat line taken in with a full list of send records to check
// for its echo (every message of every platform passes there), and the panel's poll of a full
// ring (the panel asks again and again).
#include <benchmark/benchmark.h>

#include "modulos/apoio_contexto.hpp"
#include "modulos/chat/chat.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"

namespace {

using json = nlohmann::ordered_json;

json linha(const std::string& p, const std::string& x) {
  return {{"p", p}, {"u", "ana"}, {"n", "Ana"}, {"x", x}, {"c", ""}, {"av", ""},
          {"b", json::array({"sub"})}, {"ps", json::array()}, {"teste", false}, {"prim", false}};
}

struct ChatCheio {
  teste::ContextoTeste t;
  nucleo::Laco laco;
  std::unique_ptr<modulos::chat::Modulo> m;
  ChatCheio() {
    t.ctx->servicos.por<modulos::chat::ServicoStreamerbotEnviar>(
        "streamerbot_enviar", [](std::vector<std::string> plats, std::string, bool) -> nucleo::awaitable<json> {
          json r = json::object();
          for (const auto& p : plats) r[p] = {{"ok", true}, {"erro", ""}, {"via", "direto"}, {"codigo", ""}};
          co_return r;
        });
    m = std::make_unique<modulos::chat::Modulo>(*t.ctx);
    // Past twelve sends: the records kept are twelve, all within the echo window.
    for (int i = 0; i < 14; ++i) {
      laco.postar([&, i] { m->_api_enviar({{"texto", "Mensagem número " + std::to_string(i) + " para todos"},
                                           {"plataformas", {"twitch", "youtube", "kick"}}}); });
      laco.rodar_pendentes();
    }
    for (std::size_t i = 0; i < modulos::chat::MAX_BUFFER; ++i) m->adicionar(linha("twitch", "linha " + std::to_string(i)));
  }
};

void BM_AdicionarComDozeEnvios(benchmark::State& estado) {
  ChatCheio c;
  long long n = 0;
  for (auto _ : estado) benchmark::DoNotOptimize(c.m->adicionar(linha("youtube", "Olá pessoal, tudo bem? " + std::to_string(++n))));
}
BENCHMARK(BM_AdicionarComDozeEnvios)->Unit(benchmark::kMicrosecond);

void BM_PollDoAnelCheio(benchmark::State& estado) {
  ChatCheio c;
  for (int i = 0; i < 150; ++i) c.m->exemplo_eventos();
  for (auto _ : estado) benchmark::DoNotOptimize(c.m->api("mensagens", {{"desde", {"0"}}, {"desde_ev", {"0"}}}));
}
BENCHMARK(BM_PollDoAnelCheio)->Unit(benchmark::kMicrosecond);

void BM_PollSemNovidade(benchmark::State& estado) {
  ChatCheio c;
  const std::string ultimo = std::to_string(c.m->seq);
  for (auto _ : estado) benchmark::DoNotOptimize(c.m->api("mensagens", {{"desde", {ultimo}}, {"desde_ev", {"0"}}}));
}
BENCHMARK(BM_PollSemNovidade)->Unit(benchmark::kMicrosecond);

}  // namespace
