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
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/painel.hpp"

namespace nucleo {
class Laco;
}

namespace principal {

class State;

// Runs one console line on the loop as if typed and waits at most `espera` s in all, for the line
// and for the tasks it started. `rodar` is the console dispatcher, called on the loop; it answers
// whether a command took the line. The answer holds the lines the line and its tasks wrote meanwhile
// (not those of other work on the loop); it fails with
// "programa ainda iniciando" while no run or loop is recorded, "demorou demais para responder"
// when the line itself did not end in time (it still runs), "Tipo: texto" when it failed, the
// not-understood line when no command took it, and the problem's text when the line or its tasks
// wrote a problem entry to the diary. Tasks still running at the end leave `rodando` set; with
// `esperar_tarefas` false nothing waits for them (their lines are not in the answer).
ResultadoComando painel_executar_linha(const std::string& texto,
                                       const std::function<bool(const std::string&)>& rodar,
                                       double espera = 8.0, bool esperar_tarefas = true);

// The snapshot of the run in a minimal form, built on the loop, until the full panel snapshot is
// plugged in (montar_foto_painel): version, player, first-run state, whether the run is started,
// the queue size, the error board and the console lines.
std::string foto_minima(const State* state, const nlohmann::ordered_json& cfg);

// The snapshot is built when a page asks for it, at most once per PAINEL_RITMO_S, on the loop.
inline constexpr double PAINEL_RITMO_S = 0.5;
// How long a request waits for the build it asked for before it takes the latest good bytes.
inline constexpr double PAINEL_ESPERA_FOTO_S = 1.0;
// Before the first good build there are no bytes worth handing out: the wait is this long.
inline constexpr double PAINEL_ESPERA_PRIMEIRA_FOTO_S = 10.0;
// After a failed build, the latest good bytes are handed out for this long before the next try.
inline constexpr double PAINEL_PAUSA_FALHA_S = 5.0;
// While nobody asks, what every build also does (manter_foto_painel) runs at this rhythm.
inline constexpr double PAINEL_RITMO_PARADO_S = 3.0;

// `foto_pedida`: the snapshot's bytes for a request thread (GET /api/estado). Bytes built less than
// PAINEL_RITMO_S ago go as they are; else one build is asked of the loop, shared by every request
// that asks while it is under way, and awaited at most PAINEL_ESPERA_FOTO_S on the program's clock
// (PAINEL_ESPERA_PRIMEIRA_FOTO_S before the first good build). The latest good bytes go when the
// wait runs out, after a failed build (for PAINEL_PAUSA_FALHA_S), and while painel_loop does not
// run; "{}" before the first good build.
std::shared_ptr<const std::string> foto_pedida();

// The same for a caller that must not wait (the panel server's network side): the bytes at once
// when no build is to be awaited; otherwise nothing, and `depois` is called once with them, from
// the loop when the build ends or from the program's clock when the wait runs out. `depois` must be
// quick (as a rule it posts).
using EntregaFoto = std::function<void(std::shared_ptr<const std::string>)>;
std::optional<std::shared_ptr<const std::string>> foto_pedida_ou_depois(EntregaFoto depois);

// `painel_loop`: the task that serves foto_pedida's builds on its loop (the plugged full snapshot,
// else `montar`; a failed build keeps the previous bytes and is reported once a minute), and that
// runs manter_foto_painel every PAINEL_RITMO_PARADO_S while no build did it.
nucleo::awaitable<void> painel_loop(std::function<std::string()> montar);

// The PC panel start: with `painel_modo` off, false and nothing recorded. Otherwise records the run
// and the loop, binds the first free port of `painel_porta` .. +9 on 127.0.0.1, writes
// `painel_porta.txt`, serves, logs the address and returns the server (nullptr when no port was
// free, after a problem line).
// The first port of a run of ten from the setting `chave`: a whole number or its digits as text;
// `padrao` when absent, false, zero, empty or anything else.
int porta_configurada(const nlohmann::ordered_json& cfg, const std::string& chave, int padrao);

struct ResultadoPainel {
  bool desligado = false;
  std::shared_ptr<ServidorPainel> servidor;
};
ResultadoPainel painel_iniciar(State* state, nucleo::Laco* loop, const nlohmann::ordered_json& cfg,
                               std::shared_ptr<const ProdutoresPainel> produtores,
                               const std::filesystem::path& pasta_dados,
                               const std::function<void(std::string_view)>& log);

}  // namespace principal
