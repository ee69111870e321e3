// The two watchers of the game that run from the opening, whether the run is on or not: the
// game-log follower (finds the game folder, reads the new lines about once a second, notices a
// restarted game) and the bridge liveness watch (asks the game-command API every 5 s whether it
// still answers and tells the diary when it stops and comes back).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/mc/log_mc.hpp"

namespace principal {

// The crash watch looks for new crash reports: after every read of the log, at a newly found log
// (`anterior` true: crashes of an earlier run modified at or after `desde`), and 4 s and 16 s after
// an outage alert.
inline nucleo::Gancho<nucleo::awaitable<void>(bool anterior, std::optional<double> desde)> mc_ver_crashes{
    "mc_ver_crashes", "diagnostico", [](bool, std::optional<double>) -> nucleo::awaitable<void> { co_return; }};

// What the watchers read of the run.
struct FontesVigiaMC {
  std::function<std::shared_ptr<const nlohmann::ordered_json>()> cfg;  // the settings now
  std::function<void(std::string_view tag, std::string_view texto, bool flag, std::size_t limite)> diario;
  std::function<void(std::string_view onde)> diario_excecao;  // inside a catch handler
  std::function<void(std::string_view contador)> contar;
  std::function<void()> escrever_problemas;                  // blocking
  // True while the live is on Bedrock: the Java game's log tells nothing of it.
  std::function<bool()> no_bedrock;
  // True while the Bedrock bridge holds a game: the commands go to it, so the Java API's silence is
  // not the game's. With Bedrock chosen and no Bedrock game in, the commands take the Java road,
  // and the Java game's answers are the state.
  std::function<bool()> ponte_com_jogo;
  // While the bridge holds a game: since when (monotonic seconds) that game has answered nothing
  // with its link open; none while it answers.
  std::function<std::optional<double>()> ponte_calada_desde;
  // After a probe the game answered, on a worker (blocking): the companion mod's decision kept fresh.
  std::function<void(const nlohmann::ordered_json& cfg)> depois_da_sonda;
  // The previous run's record: its diary was archived at this start, it ended cleanly, its start.
  bool prev_havia = false, prev_limpo = true;
  double prev_inicio = 0.0;
};
// The program's own.
FontesVigiaMC fontes_vigia_padrao();

nucleo::awaitable<void> vigia_mc_log(FontesVigiaMC f);

// One probe of GET /v1/server (6 s): (alive, reason). Any HTTP answer counts as alive.
std::pair<bool, std::string> _mc_ping(const nlohmann::ordered_json& cfg);
// What a command showed of the game: an answer, or a connection the game refused (with the
// reason). The panel's status and the watch's lines follow at once, not only at the next probe; a
// refusal also wakes the watch, which then probes every half second while the game of this
// computer is down. On the loop's thread.
// `saiu`: when the command left (none: now); an answer to one that left before the outage began
// does not end it.
void mc_resultado_comando(const FontesVigiaMC& f, bool respondeu, const std::string& motivo,
                          std::optional<double> saiu = std::nullopt);
// A command went out while none was waiting: the watch of the waits times it. On the loop's thread.
void mc_comando_saiu();
// A command that waits past the slow threshold and half a second more, while the game is taken for
// answering, is the sign of a frozen game (it took the connection and answers nothing): the outage
// starts at the command's departure, within two seconds and not at the probe's 6 s, and the probe
// goes to its half-second pace.
nucleo::awaitable<void> vigia_mc_esperas(FontesVigiaMC f);

// `sondar`: the probe (blocking; a worker thread); the program's own by default.
nucleo::awaitable<void> vigia_mc_ping(FontesVigiaMC f,
                                      std::function<std::pair<bool, std::string>(const nlohmann::ordered_json&)> sondar = {});

}  // namespace principal
