// The action runner: one action of the actions file run in the game for one live event, line by
// line (waits, the weighted draw, combo repetitions, the sky cage, module steps, guarded lines at
// the chunk marker, damage pacing), with a report of every line's reply.
//
//   auto rel = std::make_shared<Relatorio>();
//   json r = co_await _run_action_corpo(state, acao, nick, user, gift, repeat, coins, rel);
//   // r: true (ran cleanly), "erro" (a line of the last repetition failed) or false (refused/stopped)
//
// The runner takes no lock of the engine: whoever starts an action wraps it in the exclusive
// hand-over when it needs one (the live router's `run_action`).
// Everything runs on the loop's thread; a cancellation passes through, and a cage already entered
// is always released first.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/jaula.hpp"

namespace principal {

using json = nlohmann::ordered_json;
class State;

// One tally entry: the line as written in the actions file and its reply (none: nothing answered).
struct EntradaRelatorio {
  std::string linha;
  std::optional<std::string> resposta;
  bool operator==(const EntradaRelatorio&) const = default;
};

// What the runner tells its caller. `total`, `falhas` and `motivo` are reset at every run;
// `respostas` keeps growing when a report is handed in again (created at the first tally).
struct Relatorio {
  long long total = 0;
  std::vector<EntradaRelatorio> falhas;  // at most 20 per repetition
  std::string motivo;                    // "", "pausado", "vazia" or "sem_minecraft"
  std::optional<std::vector<EntradaRelatorio>> respostas;  // at most 400 per repetition
};

inline constexpr std::size_t MAX_FALHAS_POR_VEZ = 20;
inline constexpr std::size_t MAX_RESPOSTAS_POR_VEZ = 400;

// A step that a plug-in module offers as "acao_<nome>": true when it did its work.
using PassoModulo = std::function<nucleo::awaitable<bool>()>;

// The services the runner reaches outside the main program: hooks that their owners plug in at
// start, and two pieces tests replace (empty: the program's own).
struct ServicosAcao {
  // The module services table: the step under that name, or nothing (while the module system is
  // absent, or no module offers it).
  nucleo::Gancho<std::optional<PassoModulo>(const std::string& servico)> passo_modulo{"passo_modulo", "modulos"};
  // The cage's outside services (companion-mod action route, Bedrock bridge). Its `run_cmd` is the
  // program's command runner unless a test puts another in.
  ServicosJaula jaula;
  // A uniform number in [0, 1) for the option draw (default: a generator seeded at start).
  std::function<double()> aleatorio;
};
// The program's services: plugged by their owners, replaced whole by tests.
ServicosAcao& SERVICOS_ACAO();
void definir_servicos_acao(ServicosAcao servicos);


// True when a reply counts as a failing entry of the report: none, or the failure words that
// `comando`, the command sent for it, did not put there itself.
bool entrada_falhou(const EntradaRelatorio& e, std::string_view comando = {});

// Runs one action. `relatorio` may be null (the runner then keeps one of its own). A failure of a
// module step is logged and counted; any other failure goes to the caller unchanged.
nucleo::awaitable<json> _run_action_corpo(State& state, Acao acao, std::string nick, std::string user,
                                          std::string gift, long long repeat = 1, long long coins = 0,
                                          std::shared_ptr<Relatorio> relatorio = nullptr);

// The live router's `corpo_acao` hook over one run's State: runs the router's action.
// The State must outlive the hook.
using CorpoAcaoAoVivo = std::function<nucleo::awaitable<json>(
    const std::shared_ptr<const Acao>& acao, const std::string& nick, const std::string& user, const std::string& gift,
    long long repeat, long long coins, std::shared_ptr<Relatorio> relatorio)>;
CorpoAcaoAoVivo corpo_acao_ao_vivo(State& state);

}  // namespace principal
