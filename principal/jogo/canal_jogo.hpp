// The one road by which the program sends a Minecraft command and reads the game's reply.
//
// Java Edition: the game mod's HTTP API at `minecraft_api` (GET /v1/server as a probe, POST
// /v1/server/exec with the form field `command`; header `key` when `minecraft_api_key` is set).
// Bedrock Edition: the Bedrock bridge, asked first at every call.
//
// Game replies (after trimming, recognised by their start): "OK", "OK" + blanks + counts joined by
// "," (a count above 0: it took effect), "ERRO" + reason, "SEM_JOGADOR", "SEM_MUNDO", "TEMPO",
// "CORTADA" + the channel's words for a reply that began and ended early (the game took the
// command and may have run it), "HTTP <status> erro: <body>" for an error status of the API; any
// other text is the game's own feedback. Transport failures before any reply (refused, time-out,
// bad address) are raised as `plataforma::ErroHttp`; a time-out's message holds "timed out".
//
// Everything here but `_rel`, `proteger_cmd` and `mc_exec_no_laco` blocks: callers on the loop use
// `mc_exec_no_laco`, or the worker pool.
#pragma once
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include "nucleo/gancho.hpp"
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace programa::mod_vantiro {
class ClienteMod;
}

namespace principal {

using json = nlohmann::ordered_json;
// The companion-mod client, or the substitute a connected Bedrock game offers: one interface.
using ClienteMod = programa::mod_vantiro::ClienteMod;

inline constexpr std::chrono::milliseconds TEMPO_CANAL{15000};

// What the channel needs of the Bedrock bridge. Until the bridge is wired in, `ativo` is false and
// every command takes the Java Edition route.
struct PonteBedrock {
  std::function<bool()> ativo;
  std::function<std::string()> info_v1;
  std::function<std::string(const json& cfg, const std::string& linha)> exec;
  std::function<std::shared_ptr<ClienteMod>()> cliente;
  // Since when (monotonic seconds) the game in has answered nothing, its link open; none while it answers.
  std::function<std::optional<double>()> calado_desde;
  // `exec` in two halves (none: `exec` on a worker): the call waits for nothing (on the loop, the
  // line goes out when the link takes it at once); the step it gives does the rest, blocking, and
  // answers as `exec` would.
  std::function<std::function<std::string()>(const json& cfg, const std::string& linha)> exec_comecado;
};
// Shared, not copied: every game command asks whether the bridge is active, and a copy of its four
// functions cost more than the question.
inline nucleo::Gancho<std::shared_ptr<const PonteBedrock>()> ponte_bedrock{"ponte_bedrock", "bedrock_ponte"};

// The protection module's services, looked up at the moment of use (absent ones are empty). The
// module system plugs in a function that fetches them from its table at each call.
// `protecao_reescrever` is the rewriting with the pack's tags, used while `protecao_ok` answers
// true; `protecao_sem_pacote` the one with the game's own commands, used until then.
struct ServicosProtecao {
  std::function<bool()> protecao_ok;
  std::function<std::string(const std::string&)> protecao_reescrever;
  std::function<std::string(const std::string&)> protecao_sem_pacote;
  std::function<bool(const json& cfg)> protecao_relevo_ok;
};
// Shared, not copied: the channel asks at every command.
inline nucleo::Gancho<std::shared_ptr<const ServicosProtecao>()> servicos_protecao{"servicos_protecao",
                                                                                  "mundo_ajudantes"};

// The companion-mod detector and the game-folder finder that `mod_vantiro` relies on.
struct DetectorMod {
  std::function<std::optional<std::filesystem::path>(const json& cfg)> pasta_jogo;
  std::function<std::shared_ptr<ClienteMod>(const std::string& base,
                                            const std::optional<std::filesystem::path>& raiz,
                                            const std::optional<std::string>& info_v1)>
      cliente;
  // The detector's kept decision while it is fresh; nothing when deciding needs a probe.
  std::function<std::optional<std::shared_ptr<ClienteMod>>()> em_cache;
  // The kept decision is younger than `idade` seconds.
  std::function<bool(double idade)> fresco;
  // Decides again, with a probe of `base`, whatever is kept. Blocking.
  std::function<void(const std::string& base, const std::optional<std::filesystem::path>& raiz)> decidir;
};
// Shared, not copied: every block request asks it.
inline nucleo::Gancho<std::shared_ptr<const DetectorMod>()> detector_mod{"detector_mod", "minecraft"};

// The streamer's player name as it goes into a command (`jogador`; a name with a blank is quoted).
// Throws when the setting is missing.
std::string jogador_cmd(const json& cfg);

// True while a connected Bedrock game takes the commands instead of the Java mod: the chores that
// read Java-only answers (score reads, NBT tests, markers) skip it.
bool jogo_no_bedrock();
// While a Bedrock game is in: since when (monotonic seconds) it has answered nothing with its link
// open (frozen); none while it answers.
std::optional<double> jogo_bedrock_calado_desde();

// One raw call of the API: a probe (no command) or a command.
std::string mc_request(const json& cfg, std::string_view path,
                       const std::optional<std::string>& command = std::nullopt,
                       std::chrono::milliseconds tempo = TEMPO_CANAL);

// One game command: leading "/" removed, protection rewrite, damage-selector correction, sent.
std::string mc_exec(const json& cfg, std::string_view command,
                    std::chrono::milliseconds tempo = TEMPO_CANAL);

// The same, from a task of the loop: the mod's API on this computer is called from the loop itself
// (kept-alive connections, no worker thread); the Bedrock bridge and other addresses go through the
// worker pool. Failures as mc_exec's; cancelling the task ends the call. The line is read during
// the call only (what the request needs of it is copied before this returns).
boost::asio::awaitable<std::string> mc_exec_no_laco(std::shared_ptr<const json> cfg, const std::string& command,
                                                    std::chrono::milliseconds tempo = TEMPO_CANAL);

// A line the protection refused: it was not sent. Its text is the reply the caller gets ("ERRO "
// and the reason).
struct ComandoRecusado : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The line through the protection module's rewriting: with the pack's tags while the pack is
// alive, with the game's own commands until then. Throws ComandoRecusado when the rewriting fails
// or refuses the line.
std::string proteger_cmd(const std::string& command);

// Lines the program writes itself to put up and take down a structure of its own (the sky cage's
// bars and bedrock, at a marker whose tag is new for each cage): while an object of this class
// lives they reach the game as written, whatever the protection would make of them. No action
// line can be one of them: only the program knows the tag. Any thread.
class LinhasDaEstrutura {
 public:
  explicit LinhasDaEstrutura(std::vector<std::string> linhas);
  ~LinhasDaEstrutura();
  LinhasDaEstrutura(const LinhasDaEstrutura&) = delete;
  LinhasDaEstrutura& operator=(const LinhasDaEstrutura&) = delete;

 private:
  std::vector<std::string> linhas_;
};

std::shared_ptr<ClienteMod> mod_vantiro(const json& cfg,
                                        const std::optional<std::string>& info_v1 = std::nullopt);
// What `mod_vantiro(cfg)` would answer, when that needs neither the game folder nor a probe (the
// settings turn the mod off, the Bedrock bridge holds a game, or the detector's decision is fresh);
// nothing otherwise. Never blocks.
std::optional<std::shared_ptr<ClienteMod>> mod_vantiro_sem_espera(const json& cfg);
// The decision kept fresh from outside the requests: the game watch calls this after each probe the
// game answered, and it decides again once the decision is RENOVAR_MOD_VANTIRO_S old, before it
// expires, so a block request never waits for that probe before its first command. Blocking.
inline constexpr double RENOVAR_MOD_VANTIRO_S = 20.0;
void renovar_mod_vantiro(const json& cfg);

using Posicao = std::array<double, 3>;
// The position in a game reply (the bracketed "[x d, y d, z d]"), or none.
std::optional<Posicao> ler_posicao(std::string_view resposta);
std::optional<Posicao> get_player_pos(const json& cfg,
                                      std::chrono::milliseconds tempo = TEMPO_CANAL);

// A relative coordinate: "~" for 0, else "~" and the number.
std::string _rel(long long n);
std::string _rel(double n);

}  // namespace principal
