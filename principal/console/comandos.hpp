// The one command dispatcher: every typed command word of the console, the panel's command box,
// the tray and the hotkeys goes through `handle_console`, on the loop's thread.
//
//   principal::MesaComandos mesa(state, config);            // the run state and the settings store
//   mesa.iniciar_agora = ...;                                // parts of the program that exist
//   principal::Resposta r = principal::handle_console(mesa, "status", principal::Origem::console);
//
// Answers are written as they happen: *logged* lines through `log` (time prefix, diary) and
// *printed* lines through `imprimir` (plain standard output); the reply keeps the dispatcher's own
// lines in order. Operations that a word hands to a task (`spawn`) answer later, by themselves.
// An unexpected failure of an operation leaves the call, as the caller's failure.
//
// A word whose part of the program is not plugged into the table (an unplugged hook below, each
// named after the subsystem that owns it) is not offered by the chain, so it gets the
// not-understood message like any unknown word; the self-test lists such hooks of the subsystems
// this build holds.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/configuracao.hpp"
#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

class State;
struct Acao;
class MapaAcoes;
class AoVivo;

// Where a command line came from. The dispatcher applies no restriction by origin (the panel
// route refuses the PC-only words of a phone before calling it).
enum class Origem { console, painel, bandeja, atalho };
std::string_view nome_da_origem(Origem o);

// One answer line: logged (time prefix, diary) or printed (as it is).
struct LinhaResposta {
  bool logada = false;
  std::string texto;
  bool operator==(const LinhaResposta&) const = default;
};

struct Resposta {
  // The chain entry that took the word (1 to 56); 0 for the not-understood message or no word;
  // -1 when a plug-in module took it; -2 for the stopped-run refusal of a test word.
  int entrada = 0;
  std::vector<LinhaResposta> linhas;
};

// Everything the dispatcher reaches besides the run state and the settings store. The plain
// members fall back to the program's own (`log`, standard output, `save_config` ...) when left
// empty; the hooks are the parts of the program the composition root plugs in (`mesa_do_programa`).
template <class F>
using GanchoMesa = nucleo::Gancho<F>;

struct MesaComandos {
  MesaComandos(State& s, nucleo::Configuracao& c) : state(s), config(c) {}

  State& state;
  nucleo::Configuracao& config;  // the settings the State reads; changed in memory, then saved

  std::function<void(std::string_view)> log;
  std::function<void(std::string_view)> imprimir;
  std::function<void(const nlohmann::ordered_json&)> salvar_config;

  // Plug-in modules: every word but "ajuda" first (true: taken); their help lines.
  GanchoMesa<bool(const std::string& cmd, const std::vector<std::string>& args)> modulos_comando{"modulos_comando",
                                                                                                 "modulos", false};
  GanchoMesa<std::vector<std::string>()> modulos_ajuda{"modulos_ajuda", "modulos"};

  // Short tasks (default: `spawn` into the program's set of short tasks).
  std::function<void(nucleo::awaitable<void>, std::string nome)> iniciar_tarefa;

  // ---- run control
  // The start of the run (default: `iniciar_agora` over the State's fields and the run-start event).
  std::function<nucleo::awaitable<bool>(std::string origem)> iniciar_agora;
  GanchoMesa<std::string()> painel_url{"painel_url", "painel"};              // empty text: the panel is off
  GanchoMesa<void(std::string modo)> painel_abrir{"painel_abrir", "celular_janelas"};  // blocking; run on a thread of its own
  GanchoMesa<nucleo::awaitable<void>(std::string motivo)> reiniciar_programa{
      "reiniciar_programa", "diagnostico", [](std::string) -> nucleo::awaitable<void> { co_return; }};
  // Blocking game command for the last words of `sair` (default: the game channel).
  std::function<std::string(const nlohmann::ordered_json& cfg, const std::string& cmd)> enviar_jogo;
  // How long `sair` waits, at most, for those last words all together (a hung game never holds
  // the exit).
  std::chrono::milliseconds prazo_sair{3000};
  std::function<void()> diario_final;        // default: the diary's closing lines
  std::function<void(int)> sair_processo;    // default: end the process at once

  // ---- viewers, gifts, tests (the live router)
  GanchoMesa<void(std::string nome)> simular_seguidor{"simular_seguidor", "ao_vivo"};
  GanchoMesa<void(const std::string& raw)> handle_message{"handle_message", "ao_vivo"};
  GanchoMesa<void(long long pid)> refazer_evento{"refazer_evento", "ao_vivo"};
  std::function<MapaAcoes()> load_actions;  // default: the actions file in use
  std::function<std::shared_ptr<Acao>(const nlohmann::ordered_json& cfg, const std::string& nome)>
      find_action;                          // default: the actions file in use and the gift catalog
  GanchoMesa<nucleo::awaitable<void>(std::shared_ptr<const Acao> acao, std::string nick, std::string user,
                                     std::string gift)>
      run_action{"run_action", "ao_vivo",
                 [](std::shared_ptr<const Acao>, std::string, std::string, std::string) -> nucleo::awaitable<void> {
                   co_return;
                 }};
  std::function<nucleo::awaitable<void>(long long n)> medir;  // default: `medir` on the State

  // ---- world tools, protection, services
  GanchoMesa<nucleo::awaitable<void>(std::vector<std::string> args)> cmd_proteger{
      "cmd_proteger", "mundo", [](std::vector<std::string>) -> nucleo::awaitable<void> { co_return; }};
  GanchoMesa<void(const nlohmann::ordered_json& cfg)> show_zones{"show_zones", "mundo"};
  GanchoMesa<nucleo::awaitable<void>()> cmd_verificar{"cmd_verificar", "mundo",
                                                      []() -> nucleo::awaitable<void> { co_return; }};
  GanchoMesa<nucleo::awaitable<void>()> cmd_chunk{"cmd_chunk", "mundo", []() -> nucleo::awaitable<void> { co_return; }};
  GanchoMesa<nucleo::awaitable<void>()> cmd_mundo{"cmd_mundo", "mundo", []() -> nucleo::awaitable<void> { co_return; }};
  GanchoMesa<void()> mundo_esquecer_cache{"mundo_esquecer_cache", "mundo"};  // `MUNDO` cache back to none
  GanchoMesa<void(const std::vector<std::string>& args)> cmd_livepix{"cmd_livepix", "livepix"};
  GanchoMesa<void(const std::vector<std::string>& args)> cmd_celular{"cmd_celular", "celular_janelas"};
  // Default: the spawn kit of the State; the game's first refusal, or none.
  std::function<nucleo::awaitable<std::optional<std::string>>()> dar_kit;

  // ---- block vocabulary
  std::function<std::optional<std::string>(const std::string& texto)> resolver_bloco;  // default: State
  GanchoMesa<void(const nlohmann::ordered_json& cfg)> recarregar_dicionario{"recarregar_dicionario", "blocos"};

  // ---- diary and diagnostics
  // The game-log watch: the log being read and the game's folder (nothing while none is found);
  // and the request to look again after `mclog <pasta>`.
  GanchoMesa<std::optional<std::pair<std::string, std::string>>()> mclog_atual{"mclog_atual", "diagnostico"};
  GanchoMesa<void()> mclog_procurar_de_novo{"mclog_procurar_de_novo", "diagnostico"};
  GanchoMesa<std::pair<bool, std::string>(const nlohmann::ordered_json& cfg)> instalar_mod_corrigido{
      "instalar_mod_corrigido", "diagnostico", [](const nlohmann::ordered_json&) {
        return std::pair<bool, std::string>{false, "o instalador do mod corrigido ainda não está disponível nesta versão"};
      }};
};

// The help of the command language (68 lines, no final line break).
const std::string& HELP();

// The not-understood message.
inline constexpr std::string_view NAO_ENTENDIDO = "Comando não entendido. Digite 'ajuda'.";

// Runs one command line. Must be called on the loop's thread.
Resposta handle_console(MesaComandos& mesa, std::string_view linha, Origem origem = Origem::console);

// Starts a short task on the loop, kept until it ends (its failure goes to the task failure hook).
void spawn(MesaComandos& mesa, nucleo::awaitable<void> coro, std::string nome = {});

// ---- the program's dispatcher table (loop thread only)

// Whoever makes the run's State records the table here; the console, the tray and the panel use it.
void definir_mesa_comandos(std::shared_ptr<MesaComandos> mesa);
std::shared_ptr<MesaComandos> mesa_comandos();

// The program's table over its run state, its settings store (the one the State reads) and the
// live router (nullptr while there is none): the parts of the program that exist are plugged in,
// the others stay empty.
std::shared_ptr<MesaComandos> mesa_do_programa(State& state, nucleo::Configuracao& config,
                                               AoVivo* ao_vivo);

// One line from the console or the tray, on the loop: the recorded table runs it; a failure is
// written to the diary as the loop's handler would ("erro interno: ..."). Before a table is
// recorded the line is answered with "programa ainda iniciando".
void executar_linha(const std::string& linha, Origem origem);

}  // namespace principal
