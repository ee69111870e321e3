// "medir": a few real floor swaps in the player's game, one after the other, each timed from the
// wait for the engine lock to the end of the request, with every game command the runner completes
// meanwhile collected; then a summary with tips on the interval and the area.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace principal {

class State;

// The blocks a measurement swaps, in order; a measurement uses the first n (n held to 1..5).
std::vector<std::string> blocos_da_medicao(long long n);

// A collected command is a fill when it holds " fill " and " replace".
bool eh_fill(std::string_view comando);

// One swap: its seconds, the commands collected and how many of them were fills.
struct VoltaMedida {
  double segundos = 0.0;
  std::size_t comandos = 0;
  std::size_t fills = 0;
};

// The settings read once when a measurement starts.
struct AreaMedida {
  long long below = 24;
  long long acima = 200;
  double interval = 8.0;
  long long vol() const { return 256 * (below + acima + 1); }
};
AreaMedida area_da_medicao(const nlohmann::ordered_json& cfg);

// The summary lines, from the swaps (at least one) and every fill (seconds, command) collected.
std::vector<std::string> resumo_medicao(const std::vector<VoltaMedida>& voltas,
                                        const std::vector<std::pair<double, std::string>>& fills,
                                        const AreaMedida& area);

// What a measurement reaches outside itself; empty members take the program's own.
struct DependenciasMedir {
  std::function<void(std::string_view)> log;
  // One block request under the viewer name "Medidor" (default: `run_request`).
  std::function<boost::asio::awaitable<bool>(State&, std::string nick, std::string bid)> run_request;
};

inline constexpr std::string_view MEDICAO_EM_ANDAMENTO =
    "MEDIÇÃO já em andamento: espere ela terminar antes de digitar 'medir' de novo.";

// The measurement task. A second one while one runs is refused with one line.
boost::asio::awaitable<void> medir(State& state, long long n, DependenciasMedir deps = {});

// True while a measurement runs.
bool medindo();

}  // namespace principal
