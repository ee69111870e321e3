// The chat hot path: a viewer's text matched against a 3,000-name dictionary.
// Data: tests/fixtures/semelhanca/bench3000.json (3,000 names, 100 misspelt queries), found through
// the build's VANTIRO_BENCH_FONTES. `bash bench/semelhanca_cpython.sh` runs BM_BuscaChat and
// CPython's difflib.get_close_matches on the same data in one run and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "nucleo/semelhanca.hpp"

namespace {

struct Dados {
    std::vector<std::string> nomes, consultas;
};

const Dados& dados() {
    static const Dados d = [] {
        const auto p = std::filesystem::path(VANTIRO_BENCH_FONTES) / "tests" / "fixtures" / "semelhanca" / "bench3000.json";
        std::ifstream f(p, std::ios::binary);
        if (!f) throw std::runtime_error("dados do benchmark ausentes: " + p.string());
        std::ostringstream s;
        s << f.rdbuf();
        const auto j = nlohmann::json::parse(s.str());
        return Dados{j["nomes"].get<std::vector<std::string>>(), j["consultas"].get<std::vector<std::string>>()};
    }();
    return d;
}

// Dictionary prepared once, as the program keeps it between settings changes.
void BM_BuscaAproximada(benchmark::State& estado) {
    const auto& d = dados();
    const nucleo::BuscaAproximada busca(d.nomes);
    std::size_t i = 0;
    for (auto _ : estado) {
        benchmark::DoNotOptimize(busca.proximos(d.consultas[i++ % d.consultas.size()], 3, 0.6));
    }
    estado.SetItemsProcessed(static_cast<std::int64_t>(estado.iterations()));
}
BENCHMARK(BM_BuscaAproximada)->Unit(benchmark::kMicrosecond);

// What the chat asks for a block name it does not know: the best match at 0.88. With
// VANTIRO_SEMELHANCA_RESPOSTAS set, first writes each query's answer there (a JSON list of lists),
// so that a comparison can check them against another implementation's.
void BM_BuscaChat(benchmark::State& estado) {
    const auto& d = dados();
    const nucleo::BuscaAproximada busca(d.nomes);
    if (const char* arquivo = std::getenv("VANTIRO_SEMELHANCA_RESPOSTAS"); arquivo && *arquivo) {
        nlohmann::json respostas = nlohmann::json::array();
        for (const auto& q : d.consultas) respostas.push_back(busca.proximos(q, 1, 0.88));
        std::ofstream(arquivo, std::ios::binary) << respostas.dump();
    }
    std::size_t i = 0;
    for (auto _ : estado) {
        benchmark::DoNotOptimize(busca.proximos(d.consultas[i++ % d.consultas.size()], 1, 0.88));
    }
    estado.SetItemsProcessed(static_cast<std::int64_t>(estado.iterations()));
}
BENCHMARK(BM_BuscaChat)->Unit(benchmark::kMicrosecond);

// The one-shot call, preparing the names on every query.
void BM_GetCloseMatches(benchmark::State& estado) {
    const auto& d = dados();
    std::size_t i = 0;
    for (auto _ : estado) {
        benchmark::DoNotOptimize(nucleo::get_close_matches(d.consultas[i++ % d.consultas.size()], d.nomes, 3, 0.6));
    }
    estado.SetItemsProcessed(static_cast<std::int64_t>(estado.iterations()));
}
BENCHMARK(BM_GetCloseMatches)->Unit(benchmark::kMicrosecond);

}  // namespace
