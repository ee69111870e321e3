// The Commands mode's hot path: every chat comment of the live goes through entender, and most of
// them are plain chat that runs the whole chain down to the last close-match search. 10,000
// comments of about 40 characters (four in five plain chat, the rest requests) against the shipped
// catalogues; the time of each comment is measured and the median and 99th percentile reported.
// The builder and the panel's item list are measured beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "programa/modos/comandos/comandos_logica.hpp"

namespace {

namespace CL = programa::comandos_logica;
namespace fs = std::filesystem;

const fs::path DADOS = fs::path(VANTIRO_FONTES) / "dados/programa";

const CL::Catalogo& itens() {
  static const auto c = programa::drops_logica::ler_catalogo(DADOS / "itens_mc.json");
  return *c;
}
const CL::CatalogoMobs& mobs() {
  static const auto c = programa::aleatorio_logica::ler_mobs(DADOS / "mobs_mc.json");
  return *c;
}

// Comments of about 40 characters, the same every run.
std::vector<std::string> comentarios() {
  static const std::vector<std::string> conversa = {
      "boa noite", "alguém viu a live de ontem", "que jogada incrível", "kkkkkkk", "manda salve pro pessoal",
      "primeira vez aqui na live", "esse mundo tá muito bonito", "vai morrer kkk", "faz uma casa de madeira",
      "quanto tempo de live hoje", "que música é essa", "bora pro nether", "olha o creeper atrás de você",
      "salve do rio de janeiro", "tá com quantos diamantes", "joga mais devagar", "amei o skin novo"};
  static const std::vector<std::string> pedidos = {
      "64 diamantes", "zumbi", "mandar 5 creeper", "tp 100 70 -300", "chuva", "espada de diamante afiação 5",
      "velocidade 30 2", "armadura completa de diamante", "dar 10 maçãs douradas", "flecha de veneno",
      "/give @s diamond 64", "baby zombie", "tirar efeitos", "livro remendo", "xp 10", "limpar mobs"};
  std::mt19937 g(20240917);
  std::vector<std::string> r;
  r.reserve(10000);
  while (r.size() < 10000) {
    std::string c;
    if (g() % 5 == 0) {
      c = pedidos[g() % pedidos.size()];
    } else {
      while (c.size() < 36) c += (c.empty() ? "" : " ") + conversa[g() % conversa.size()];
    }
    r.push_back(c.substr(0, 48));
  }
  return r;
}

void preparar() {
  CL::fixar_itens_versao(DADOS / "itens_versao.json");
  // Patterns and name maps are built on first use, once per process: not part of a comment's time.
  (void)CL::entender("espada afiação 5 velocidade", CL::Estado(), &itens(), &mobs());
}

void entender_comentarios(benchmark::State& state) {
  preparar();
  const auto textos = comentarios();
  const CL::Estado est;
  // Wall time, and processor time of the process (a machine busy with other work stretches the
  // first, not the second).
  std::vector<double> us, cpu_us;
  us.reserve(textos.size());
  cpu_us.reserve(textos.size());
  for (auto _ : state) {
    us.clear();
    cpu_us.clear();
    for (const auto& t : textos) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::clock_t c0 = std::clock();
      benchmark::DoNotOptimize(CL::entender(t, est, &itens(), &mobs()));
      cpu_us.push_back(1e6 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  std::sort(cpu_us.begin(), cpu_us.end());
  state.counters["mediana_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["cpu_mediana_us"] = cpu_us[cpu_us.size() / 2];
  state.counters["cpu_p99_us"] = cpu_us[cpu_us.size() * 99 / 100];
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(textos.size()));
}

void montar(benchmark::State& state, const std::string& texto) {
  preparar();
  const CL::Estado est;
  const auto r = CL::entender(texto, est, &itens(), &mobs());
  CL::FonteSemente rng(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(CL::comandos_para(*r.cmd, r.par, "Steve_99", "Teste", &est, &itens(), &mobs(), &rng));
}

void lista_itens(benchmark::State& state) {
  preparar();
  const CL::Estado est;
  for (auto _ : state) benchmark::DoNotOptimize(CL::lista_itens(est, &itens()));
}

}  // namespace

BENCHMARK(entender_comentarios)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(montar, mobs, std::string("mandar 10 zumbis"));
BENCHMARK_CAPTURE(montar, item_aleatorio, std::string("item"));
BENCHMARK_CAPTURE(montar, pilhas, std::string("spawnar 64 diamantes"));
BENCHMARK(lista_itens)->Unit(benchmark::kMillisecond);
