// The sky cage of an action line: the player is locked in a cage high above for some seconds and
// then put back on the ground before the cage is taken down. The release always runs once the
// player is inside, also when the action is cancelled meanwhile.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

using json = nlohmann::ordered_json;

inline constexpr int JAULA_TENTATIVAS_VOLTA = 14;
inline constexpr double JAULA_ESPERA_VOLTA = 3.0;

// What the cage needs of the rest of the program.
struct ServicosJaula {
  // One game command with `retries` further tries; the reply, or none.
  std::function<nucleo::awaitable<std::optional<std::string>>(const json& cfg, std::string cmd, int retries)> run_cmd;
  // Blocking: the companion mod's action route for this configuration (an empty function when there
  // is no client). The route's call raises when the mod cannot be reached or refuses. A hook of the
  // companion-mod client.
  nucleo::Gancho<std::function<json(const json& pedido)>(const json& cfg)> cliente_acao{
      "cliente_acao", "minecraft", [](const json&) { return std::function<json(const json&)>(); }};
  // The Bedrock bridge: whether a game is connected, and the whole cage handed to its add-on
  // (blocking; "OK 1" or "ERRO ..."). Hooks of the bridge.
  nucleo::Gancho<bool()> ponte_ativo{"ponte_ativo", "bedrock_ponte", false};
  nucleo::Gancho<std::string(double seg, std::string quem, std::string presente)> ponte_jaula{
      "ponte_jaula", "bedrock_ponte", [](double, std::string, std::string) { return std::string("ERRO sem a ponte do Bedrock"); }};
};

// Runs one cage; "OK 1" when the player was caged and put back, "ERRO ..." otherwise (or the
// bridge's reply). `trava` is the State's cage lock: one Java Edition cage at a time.
nucleo::awaitable<std::string> _jaula_executar(json cfg, nucleo::Trava& trava, ServicosJaula sv, std::string nome_acao,
                                               double seg, std::string estilo, std::string quem, std::string presente);

// The cage counter of this program run.
long long _jaula_n();

}  // namespace principal
