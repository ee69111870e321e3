// The start of a run: the one routine that takes the program from stopped to running, and the
// first contact with the game that it makes.
//
//   bool ok = co_await principal::iniciar_agora(alvo, "painel");
//
// Nothing is sent to the game before it. The run is started at most once per process.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "programa/minecraft/mod_vantiro.hpp"

namespace principal {

// What the start reads and writes of the run state (`State`); the references must outlive the
// start.
struct AlvoInicio {
  std::atomic<bool>& iniciado;
  std::atomic<bool>& iniciando;
  double& inicio_t;     // when the run started, for its name
  double& inicio_mono;  // the same on the monotonic clock, for how long it has run
  std::string& motivo_reinicio;
  std::function<std::shared_ptr<const nlohmann::ordered_json>()> cfg;
  // Sets the run-start event; empty when the state has none (the start then skips it).
  std::function<void()> definir_inicio;
};

// What the start reaches outside the run state; empty members take the program's own, and the two
// hooks are the parts above the run state that the composition root plugs in.
struct DependenciasInicio {
  std::function<void(std::string_view)> log;  // console line
  std::function<void(std::string_view tag, std::string_view texto)> diario;
  std::function<bool()> nick_pendente;        // the first-run record's `nick`
  // The probe of the game (blocking; run on a worker thread).
  std::function<std::string(const nlohmann::ordered_json& cfg)> sondar;
  // Switches the block lists to the game's version.
  nucleo::Gancho<void(const std::string& versao)> definir_versao_mc{"definir_versao_mc", "blocos"};
  // The companion-mod client for the reply (blocking; run on a worker thread).
  std::function<std::shared_ptr<ClienteMod>(const nlohmann::ordered_json& cfg,
                                            const std::string& resposta)>
      mod_vantiro;
  // Starts the companion mod's notice listener.
  nucleo::Gancho<void(std::shared_ptr<ClienteMod>)> modvt_ouvir{"modvt_ouvir", "processo"};
  // One game command with the command runner's retries; nothing when the game did not answer.
  std::function<nucleo::awaitable<std::optional<std::string>>(
      std::shared_ptr<const nlohmann::ordered_json> cfg, std::string cmd, int retries)>
      run_cmd;
};

// The probe reply names the companion mod; its version.
using programa::mod_vantiro::eh_vantiro;
using programa::mod_vantiro::versao_do_mod;

// The in-game greeting of a restarted program (the command, without the leading "/").
std::string saudacao_reinicio(std::string_view motivo);

// Starts the run. True when this call started it; false when it was started or being started,
// or the nick is missing. A cancellation passes through after `iniciando` has been reset.
nucleo::awaitable<bool> iniciar_agora(AlvoInicio alvo, std::string origem,
                                      DependenciasInicio deps = {});

// The first contact with the game; never fails for an ordinary failure.
nucleo::awaitable<void> preparar_minecraft(AlvoInicio alvo, DependenciasInicio deps = {});

}  // namespace principal
