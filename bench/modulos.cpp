// The module system on the panel's and the chat's hot paths: the security-policy additions asked
// for every panel answer, the modules' part of every panel snapshot, and one event emitted to
// the listeners of a frozen context (every chat message of the unified chat).
#include <benchmark/benchmark.h>

#include "modulos/apoio_registro.hpp"

namespace {

using json = nlohmann::ordered_json;

// Twenty modules, as many as the full program will hold: five ask for two frame sources each,
// all of them show a small state.
struct Vinte {
  teste::ContextoTeste t{json{{"modulos_ativos", {{"mod_03", false}}}}};
  std::unique_ptr<modulos::Registro> r;
  Vinte() {
    std::vector<modulos::Definicao> tabela;
    for (int i = 0; i < 20; ++i) {
      char id[8];
      std::snprintf(id, sizeof id, "mod_%02d", i);
      tabela.push_back(teste::definicao(id, teste::info(id, "Módulo", "1.0", "Faz uma coisa."), [i](teste::ModuloTeste& m) {
        m.f_estado = [i] { return std::optional<json>(json{{"n", i}, {"ligado", true}, {"texto", "ok"}}); };
        if (i % 4 == 0)
          m.f_csp = [i] {
            return std::optional<json>(json{{"frame-src", {"https://player.twitch.tv", "https://m" + std::to_string(i) + ".kick.com"}}});
          };
      }));
    }
    r = std::make_unique<modulos::Registro>(t.ctx, std::move(tabela));
    r->carregar();
    t.ctx->congelar();
  }
};

void BM_CspExtra(benchmark::State& estado) {
  Vinte v;
  for (auto _ : estado) benchmark::DoNotOptimize(v.r->csp_extra());
}
BENCHMARK(BM_CspExtra)->Unit(benchmark::kMicrosecond);

void BM_EstadoPainel(benchmark::State& estado) {
  Vinte v;
  for (auto _ : estado) benchmark::DoNotOptimize(v.r->estado_painel());
}
BENCHMARK(BM_EstadoPainel)->Unit(benchmark::kMicrosecond);

void BM_Emitir(benchmark::State& estado) {
  teste::ContextoTeste t;
  std::size_t n = 0;
  for (int i = 0; i < 5; ++i) t.ctx->escutar("chat_mensagem", [&n](const json& d) { n += d.size(); });
  t.ctx->congelar();
  const json msg = {{"msg", {{"p", "twitch"}, {"n", "Zé"}, {"t", "oi pessoal"}}}};
  for (auto _ : estado) t.ctx->emitir("chat_mensagem", msg);
  benchmark::DoNotOptimize(n);
  estado.SetItemsProcessed(static_cast<std::int64_t>(estado.iterations()));
}
BENCHMARK(BM_Emitir);

}  // namespace
