// The OBS modules' hot paths: one chat line run against a full list of 60 sound rules (every chat
// message of every platform passes there), and the alert page's poll of the overlays module with a
// full queue of 300 records (each open page asks once a second).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/overlays/overlays.hpp"
#include "modulos/sons/sons.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

void BM_ChatContra60Regras(benchmark::State& estado) {
  apoio::PastaTemporaria pasta;
  fs::create_directories(pasta.caminho() / "sons_meus");
  std::ofstream(pasta.caminho() / "sons_meus" / "a.mp3") << "ID3";
  teste::ContextoTeste t(json::object(), pasta.caminho());
  modulos::sons::Modulo m(*t.ctx);
  json regras = json::array();
  // Words no line of the run contains: every rule is looked at and none plays.
  for (int i = 0; i < 60; ++i)
    regras.push_back({{"id", "r" + std::to_string(i)}, {"gatilho", i % 3 ? "chat" : "acao"},
                      {"filtro", "Palavra Acentuada " + std::to_string(i) + " ação"}, {"som", "a.mp3"}, {"volume", 80}});
  m.api_post("salvar", {{"regras", regras}});
  const json msg{{"p", "twitch"}, {"u", "ana"}, {"n", "Ana"},
                 {"x", "Olá pessoal, que live boa! Manda um creeper aí, por favor 😄"}};
  for (auto _ : estado) m._ao_chat(msg);
}
BENCHMARK(BM_ChatContra60Regras)->Unit(benchmark::kMicrosecond);

void BM_PollDosAlertasCom300(benchmark::State& estado) {
  apoio::PastaTemporaria pasta;
  teste::ContextoTeste t(json::object(), pasta.caminho());
  t.ctx->servicos.por<json()>("live_stats", [] { return json{{"espectadores", 1234}}; });
  t.ctx->servicos.por<json()>("espectadores_plat", [] { return json{{"twitch", 55}, {"kick", 3}}; });
  modulos::overlays::Modulo m(*t.ctx);
  for (int i = 0; i < 300; ++i)
    t.ctx->emitir("evento_tiktok", {{"evento", {{"tipo", "presente"}, {"nick", "Viewer " + std::to_string(i)}, {"x", 3},
                                                 {"moedas", 5}, {"gift", "Rosa"}}}});
  // The page that has seen the first 200: 100 records come back, the most one poll gives.
  const modulos::Consulta desde{{"desde", {"200"}}};
  for (auto _ : estado) benchmark::DoNotOptimize(m.api("dados", desde));
}
BENCHMARK(BM_PollDosAlertasCom300)->Unit(benchmark::kMicrosecond);

// The counter page's poll: no `desde`, so the viewer counts are added up each time.
void BM_PollDoContador(benchmark::State& estado) {
  apoio::PastaTemporaria pasta;
  teste::ContextoTeste t(json::object(), pasta.caminho());
  t.ctx->servicos.por<json()>("live_stats", [] { return json{{"espectadores", 1234}}; });
  t.ctx->servicos.por<json()>("espectadores_plat", [] { return json{{"twitch", 55}, {"kick", 3}}; });
  modulos::overlays::Modulo m(*t.ctx);
  for (auto _ : estado) benchmark::DoNotOptimize(m.api("dados", {}));
}
BENCHMARK(BM_PollDoContador)->Unit(benchmark::kMicrosecond);

}  // namespace
