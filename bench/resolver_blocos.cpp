// Resolving viewers' comments to block ids: the block dictionary is built once (shipped English
// list + Portuguese reserve list), then 10,000 mixed comments are resolved per iteration.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/normalizar.hpp"

namespace {

namespace fs = std::filesystem;

const principal::Dicionario& dicionario() {
  static const principal::Dicionario d = [] {
    principal::trocar_saida_log_blocos([](std::string_view) {});
    fs::path fontes = fs::path(VANTIRO_BENCH_FONTES) / "dados";
    principal::definir_pastas_blocos({fontes, fs::temp_directory_path() / "vantiro-bench-sem-dados"});
    nlohmann::ordered_json cfg = {{"pasta_minecraft", (fs::temp_directory_path() / "vantiro-bench-sem-jogo").string()},
                                  {"apelidos", {{"Rochona", "minecraft:stone"}}}};
    return principal::build_dictionary(cfg);
  }();
  return d;
}

std::vector<std::string> comentarios() {
  std::vector<std::string> base = {
      "pedra", "Bloco de Diamante!!", "blocos de diamantes", "diamond block", "minecraft:oak_planks",
      "Tábuas de Carvalho", "quero terra pf", "lã branca", "Lanterna do Mar", "🔥ouro🔥", "AÇÃO",
      "neve", "Block of Netherite", "obsidian", "cabeca do whiter", "kkkkkkkkk", "bom dia chat!",
      "Stone Bricks", "glass_pane", "diamnte", "ｄｉａｍａｎｔｅ", "vidro verde limao", "TNT",
      "Rochona", "isso é muito legal mano, manda mais bloco", "snow", "pedras lisas", "???", "",
      "caveira de esqueleto do wither"};
  std::vector<std::string> saida;
  std::mt19937 rnd(42);
  for (int i = 0; i < 10000; ++i) saida.push_back(base[rnd() % base.size()]);
  return saida;
}

void BM_Resolver10000Comentarios(benchmark::State& st) {
  const auto& d = dicionario();
  const auto textos = comentarios();
  for (auto _ : st) {
    int achados = 0;
    for (const auto& t : textos)
      if (principal::vocabulario::resolver_bloco(d.mapping, d.names, t, {})) ++achados;
    benchmark::DoNotOptimize(achados);
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(textos.size()));
}
BENCHMARK(BM_Resolver10000Comentarios)->Unit(benchmark::kMillisecond);

void BM_ConstruirDicionario(benchmark::State& st) {
  dicionario();
  nlohmann::ordered_json cfg = {{"pasta_minecraft", (fs::temp_directory_path() / "vantiro-bench-sem-jogo").string()}};
  for (auto _ : st) benchmark::DoNotOptimize(principal::build_dictionary(cfg).mapping.size());
}
BENCHMARK(BM_ConstruirDicionario)->Unit(benchmark::kMillisecond);

}  // namespace
