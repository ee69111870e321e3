// The main program's usual door for one game command: sent on the worker pool, repeated once when
// nothing reached the game, timed, sorted into failure / expected negative / no change, recorded in
// the command diary, and answered as the reply text (stripped) or nothing when the game did not
// answer. A failure of the channel never leaves as an exception; only a cancellation does.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/texto_falha.hpp"

namespace principal {

using json = nlohmann::ordered_json;

// What each command on the Java route showed of the game (`run_cmd`'s and every road's that goes
// through `contar_ao_vigia`): an answer, or a connection the game refused (`motivo`: the failure's
// kind and text). The game watch plugs it, so the panel's status follows the commands at once, not
// only its probe every 5 s.
// `saiu`: when the request that showed it left (monotonic clock): an answer to a request that left
// before an outage began tells of the game before it, not of its return.
inline nucleo::Gancho<void(bool respondeu, const std::string& motivo, double saiu)> jogo_mostrou{"jogo_mostrou",
                                                                                                 "diagnostico"};
// A command went out while none was waiting for the game: the game watch times the wait, since a
// frozen game accepts the connection and answers nothing (its probe would tell 6 s later). On the
// loop's thread.
inline nucleo::Gancho<void()> comando_saiu{"comando_saiu", "diagnostico"};
// What a command sent on a road of its own showed (no failure: an answer): told to the game watch as
// run_cmd's outcomes are (an answer, or a connection the game refused). On the loop's thread.
void contar_ao_vigia(const std::exception_ptr& err, double saiu);
// The departure (monotonic clock) of the oldest command still waiting for the game that left after
// `depois_de`; none when none waits.
std::optional<double> espera_mais_antiga(double depois_de = -1.0);
// A command on its way to the game, counted among the waiting ones while this lives (a game that
// leaves it unanswered past the freeze limit is taken for frozen). `cmd` outlives it.
class EsperaDoJogo {
 public:
  EsperaDoJogo(double saiu, const std::string& cmd);  // `saiu` on the monotonic clock
  ~EsperaDoJogo();
  EsperaDoJogo(const EsperaDoJogo&) = delete;
  EsperaDoJogo& operator=(const EsperaDoJogo&) = delete;
  // Another attempt left at `t`: the wait is that attempt's, not the first one's.
  void saiu_de_novo(double t);

 private:
  std::uint64_t k_;
};

// The blocking sender behind `run_cmd` and the keeper loops (the game command channel's `mc_exec`
// unless a test puts another in). Called on a worker thread.
using EnviadorJogo = std::function<std::string(const json& cfg, const std::string& cmd)>;
void definir_enviador(EnviadorJogo enviador);  // empty: back to mc_exec
std::string enviar_jogo(const json& cfg, const std::string& cmd);
// The same command from a task of the loop: a sender put in by a test runs on the worker pool, else
// the channel's `mc_exec_no_laco`. A test may also put in a sender that answers on the loop itself.
// Its answer, or a refused connection, is told to the game watch (`jogo_mostrou`) as run_cmd's, and
// while it waits it counts among the waiting commands.
using EnviadorJogoNoLaco =
    std::function<boost::asio::awaitable<std::string>(std::shared_ptr<const json> cfg, std::string cmd)>;
void definir_enviador_no_laco(EnviadorJogoNoLaco enviador);  // empty: none
boost::asio::awaitable<std::string> enviar_jogo_no_laco(std::shared_ptr<const json> cfg, std::string cmd);

// The streamer's position read on that road (told to the game watch, counted among the waiting
// commands). A failure of the channel is raised; `real` is false for an HTTP error of the bridge,
// which says nothing of the mod; a real reply without a position leaves `pos` none.
struct PosicaoLida {
  std::optional<std::array<double, 3>> pos;
  bool real = false;
};
boost::asio::awaitable<PosicaoLida> ler_posicao_no_laco(std::shared_ptr<const json> cfg);

// True when a failed attempt is worth repeating: only when the command certainly did not reach the
// game (the connection could not be made), or the mod declined it before running it (HTTP 429 or
// 503). A time-out, a dropped connection or another server error may follow a command that ran:
// a `summon` or a `give` must not run twice.
bool _transient(std::string_view out, const std::exception_ptr& err);

// How a (stripped) reply reads: `falha` when it is an error of the game or the channel, `ignoravel`
// when it only says the command had nothing to do. A real failure is falha and not ignoravel.
// `cmd`: the command it answers, whose own names and texts (a viewer called "Error") tell no failure.
struct ClasseResposta {
  bool falha = false;
  bool ignoravel = false;
  bool real() const { return falha && !ignoravel; }
};
ClasseResposta classificar_resposta(std::string_view out, std::string_view cmd = {});

boost::asio::awaitable<std::optional<std::string>> run_cmd(const json& cfg, std::string cmd,
                                                            int retries = 1);

// The last failure of the channel that was not the game's silence (a reply over the size cap, a
// broken answer), at or after `desde` (monotonic seconds), in the user's words. A request's summary
// says it instead of "o jogo não respondeu".
std::optional<std::string> falha_do_canal_desde(double desde);
// The same, holding the settings snapshot for the whole call (for callers whose own reference
// would not outlive it).
boost::asio::awaitable<std::optional<std::string>> run_cmd(std::shared_ptr<const json> cfg,
                                                            std::string cmd, int retries = 1);
// The same for a line its caller keeps alive, unchanged, until the call ends (a block request's
// list of fills): the line is read where it is, never copied.
boost::asio::awaitable<std::optional<std::string>> run_cmd_no_lugar(std::shared_ptr<const json> cfg,
                                                                     const std::string& cmd, int retries = 1);

// Commands in flight: call token -> (start on the monotonic clock, command cut to 260 characters).
std::map<std::uint64_t, std::pair<double, std::string>> em_voo();


// Adds a finished block request's total seconds to the list the diary's summary reads.
void anotar_duracao_pedido(double total);

// The console's measurement: while on, every finished call adds (elapsed seconds, command).
void medidor_ligar();
std::optional<std::vector<std::pair<double, std::string>>> medidor_desligar();

}  // namespace principal
