// The chat hot path: a viewer's text matched against a 3,000-name dictionary.
// Data: tests/fixtures/semelhanca/bench3000.json (3,000 names, 100 misspelt queries).
// CPython 3.11 difflib.get_close_matches on the same data, n=3, cutoff=0.6, on the development
// machine: 12.69 ms per query (`MEDIR=1 python3 tests/fixtures/semelhanca/gerar.py` prints it);
// BM_BuscaAproximada measured about 0.7 ms per query there.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "nucleo/semelhanca.hpp"

namespace {

struct Dados {
    std::vector<std::string> nomes, consultas;
};

const Dados& dados() {
    static const Dados d = [] {
        const auto p = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" /
                       "semelhanca" / "bench3000.json";
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        const auto j = nlohmann::json::parse(s.str());
        return Dados{j["nomes"].get<std::vector<std::string>>(), j["consultas"].get<std::vector<std::string>>()};
    }();
    return d;
}

// Dictionary decoded once, as the program keeps it between settings changes.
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

// The one-shot call, decoding the names on every query.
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
