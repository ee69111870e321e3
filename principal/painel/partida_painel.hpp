// The panel's side of the program's run: the command runner of the panel's command box, the
// snapshot the panel polls, and the start of the PC panel server.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"
#include "principal/painel/painel.hpp"

namespace nucleo {
class Laco;
}

namespace principal {

class State;

// Runs one console line on the loop as if typed and waits at most `espera` s: (true, "") when it
// returned; (false, "programa ainda iniciando") while no run or loop is recorded; (false,
// "demorou demais para responder") after the wait (the line still runs); (false, "Tipo: texto")
// when it failed. `rodar` is the console dispatcher, called on the loop.
std::pair<bool, std::string> painel_executar_linha(const std::string& texto,
                                                   const std::function<void(const std::string&)>& rodar,
                                                   double espera = 8.0);

// The snapshot of the run in a minimal form, built on the loop, until the full panel snapshot is
// plugged in (montar_foto_painel): version, player, first-run state, whether the run is started,
// the queue size, the error board and the console lines.
std::string foto_minima(const State* state, const nlohmann::ordered_json& cfg);

// `painel_ritmo`: 0.5 s while the panel polled (monotonic `pedido_t`) less than 5 s ago, else 3 s.
inline constexpr double PAINEL_SEM_OLHAR_S = 5.0;
inline constexpr double PAINEL_RITMO_PARADO_S = 3.0;
double painel_ritmo(double agora, std::optional<double> pedido_t);

// `painel_loop`: rebuilds `PN.snap` (the plugged full snapshot, else `montar`) at the rhythm of
// painel_ritmo, waiting in steps of 0.5 s; a failed build keeps the previous bytes, is reported
// once a minute and pauses 5 s.
nucleo::awaitable<void> painel_loop(std::function<std::string()> montar);

// The PC panel start: with `painel_modo` off, false and nothing recorded. Otherwise records the run
// and the loop, binds the first free port of `painel_porta` .. +9 on 127.0.0.1, writes
// `painel_porta.txt`, serves, logs the address and returns the server (nullptr when no port was
// free, after a problem line).
struct ResultadoPainel {
  bool desligado = false;
  std::shared_ptr<ServidorPainel> servidor;
};
ResultadoPainel painel_iniciar(State* state, nucleo::Laco* loop, const nlohmann::ordered_json& cfg,
                               std::shared_ptr<const ProdutoresPainel> produtores,
                               const std::filesystem::path& pasta_dados,
                               const std::function<void(std::string_view)>& log);

}  // namespace principal
