// The Commands mode's panel state, which the panel's snapshot and its GET "estado" ask for all the
// time: with the shipped catalogues it builds the four lists (commands, mobs, items, effects) to
// count what is on. Also the item list page the panel opens most.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "modulos/apoio_contexto.hpp"
#include "modulos/comandos/comandos.hpp"

namespace {

namespace cm = modulos::comandos;
using json = nlohmann::ordered_json;

std::filesystem::path dado(const char* nome) { return std::filesystem::path(VANTIRO_FONTES) / "dados/programa" / nome; }

struct Modo {
  teste::ContextoTeste t{json{{"modo_chat", "comandos"},
                              {"jogador", "Streamer01"},
                              {"comandos_itens", {{"diamond", false}, {"tnt", true}}},
                              {"comandos_mobs", {{"zombie", false}}}}};
  std::unique_ptr<cm::Modulo> m;
  Modo() {
    programa::comandos_logica::fixar_itens_versao(dado("itens_versao.json"));
    cm::Dependencias d;
    d.carregar_catalogo = [] {
      static const auto c = programa::drops_logica::ler_catalogo(dado("itens_mc.json"));
      return c;
    };
    d.carregar_mobs = [] {
      static const auto c = programa::aleatorio_logica::ler_mobs(dado("mobs_mc.json"));
      return c;
    };
    m = std::make_unique<cm::Modulo>(*t.ctx, std::move(d));
    for (int i = 0; i < 20; ++i)
      m->enfileirar("u" + std::to_string(i), "Viewer" + std::to_string(i), "clima", json{{"valor", "rain"}}, "Chuva");
  }
};

void BM_Estado(benchmark::State& estado) {
  Modo modo;
  for (auto _ : estado) benchmark::DoNotOptimize(modo.m->estado());
}
BENCHMARK(BM_Estado)->Unit(benchmark::kMillisecond);

void BM_ListaItensPagina(benchmark::State& estado) {
  Modo modo;
  const modulos::Consulta c = {{"tipo", {"itens"}}, {"q", {"espada"}}, {"pagina", {"0"}}};
  for (auto _ : estado) benchmark::DoNotOptimize(modo.m->api("lista", c));
}
BENCHMARK(BM_ListaItensPagina)->Unit(benchmark::kMillisecond);

}  // namespace
