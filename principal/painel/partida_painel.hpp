// The panel's side of the program's run: the command runner of the panel's command box, the
// snapshot the panel polls, and the start of the PC panel server.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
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

// `painel_loop`: rebuilds `PN.snap` every 0.5 s while the panel polled in the last 5 s, else every
// 3 s. `montar` runs on the loop.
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
