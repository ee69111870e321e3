// Decoration commands on the player's screen: the quiet sender used by the boss bars, and titles.
//
// The quiet sender goes straight to the game command channel on workers of its own, retries by
// itself while the mod's bridge is busy (HTTP 429/5xx) or unreachable, time-outs included, and
// writes only real failures, once per call, under "CMD-TOPO". A harmless refusal ("already
// exists", "unknown bossbar", "nothing changed"...) counts as received.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/pool.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

using json = nlohmann::ordered_json;

// ---- Replaceable in tests; each empty one is the program's own ----

// The command runner of the block-request workers (`run_cmd`): one game command from the loop,
// retried `retries` more times on a transient failure; the reply, or none when the game did not
// answer. It must keep no reference to `cfg` past its own end. Empty: `run_cmd`.
using ExecutorComandos =
    std::function<nucleo::awaitable<std::optional<std::string>>(const json& cfg, std::string cmd, int retries)>;
void definir_executor_comandos(ExecutorComandos f);
nucleo::awaitable<std::optional<std::string>> executar_comando(std::shared_ptr<const json> cfg, std::string cmd, int retries = 1);

// The blocking sender behind the quiet sender (the channel's `mc_exec` unless replaced).
using EnviadorBloqueante = std::function<std::string(const json& cfg, const std::string& cmd)>;
void definir_enviador_quiet(EnviadorBloqueante f);

// The run's counters: `est` adds one to the named counter of `EST`; `evento_cmd` adds one to the
// `cmds` of the current live event, when the running task has one. Both are called on the loop,
// inside the calling task. Empty members: `EST` and the current event.
struct ContagemComandos {
  std::function<void(std::string_view nome)> est;
  std::function<void()> evento_cmd;
};
void definir_contagem_comandos(ContagemComandos c);

// ---- The operations ----

// One blocking send through the quiet sender's channel (worker threads only).
std::string enviar_decoracao(const json& cfg, const std::string& cmd);

// The workers of the quiet sender: at most three, the rest waiting their turn in arrival order.
nucleo::PoolTrabalho& pool_enfeites();

struct RespostaQuieta {
  std::string texto;       // the last reply, or the last error's message
  bool entregue = false;   // the game received the command (false: it may have been lost)
};

// One decoration command, at most max(1, tentativas) tries 0.3 s apart. Never throws because a
// command failed; cancellation passes through. `ignorar_tudo` keeps every outcome out of the
// diary and the failure counter.
nucleo::awaitable<RespostaQuieta> _mc_quiet(std::shared_ptr<const json> cfg, std::string cmd, bool ignorar_tudo = false,
                                            int tentativas = 1);

// True when the lower-cased reply holds a harmless refusal marker.
bool resposta_benigna(std::string_view texto);

// A title with its subtitle: (times + subtitle together), then title, then subtitle again.
// `tit` and `sub` are JSON text components ready for the command. Throws before sending anything
// when the title time is not a number or `jogador` is missing.
nucleo::awaitable<void> mostrar_titulo(std::shared_ptr<const json> cfg, std::string tit, std::string sub);

}  // namespace principal

namespace principal {

// What the celebrations read of the run's state, plugged in by whoever owns it.
struct Palco {
  // The run's settings as they are now (read again at each use; never held across a wait).
  std::function<std::shared_ptr<const json>()> cfg;
  // `State.need_follow`: only followers may ask for blocks.
  std::function<bool()> need_follow;
  // Follow celebrations waiting their turn (the running one excluded).
  std::function<std::size_t()> seguidores_esperando;
};

}  // namespace principal
