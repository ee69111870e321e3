// The normal run: `main_partida` brings the program up in its fixed order on the loop, then starts
// every long-running task at once and waits for them. The program opens stopped; the tasks that
// act on the game or the live wait for the run-start event.
//
// Each step that belongs to another part of the program is one hook in `PassosPartida`, named
// after the step and the subsystem that owns it; the composition root plugs them. A step whose
// part is not in this build stays unplugged: it answers its fallback (which skips the step) and
// says so once in the diary.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/partida/tarefas_guardadas.hpp"

namespace principal {

using json = nlohmann::ordered_json;

// What the sequence reads and writes of the run state once it exists.
struct VisaoEstado {
  std::function<void(bool)> pausar;
  std::function<std::size_t()> n_seguidores;
  std::function<std::vector<std::string>()> extras;
  std::function<void(const std::string&)> definir_motivo_reinicio;
  std::function<void()> marcar_parado;  // `iniciado` false before any task runs
  std::function<bool()> iniciado;
  std::function<bool()> iniciando;
  // Puts a fresh, unset run-start event in the state and returns it: the start of the run sets
  // it, and the tasks held until the start wait on it.
  std::function<std::shared_ptr<nucleo::Evento>()> novo_inicio;
};

template <class F>
using Etapa = nucleo::Gancho<F>;

struct PassosPartida {
  Etapa<bool()> so_um_programa{"so_um_programa", "processo", true};
  Etapa<void()> instalar_ganchos{"instalar_ganchos", "partida"};
  Etapa<void()> registrar_diario_final{"registrar_diario_final", "partida"};
  // (settings, created); unplugged: empty settings, as a first run.
  Etapa<std::pair<json, bool>()> load_config{"load_config", "partida",
                                             [] { return std::pair<json, bool>{json::object(), false}; }};
  Etapa<bool()> tem_entrada{"tem_entrada", "processo", false};  // the process has a standard input
  // False when the input ended before a nick was given.
  Etapa<bool(json& cfg)> ask_player_name{"ask_player_name", "partida", false};
  Etapa<void(bool nick, const std::string& sugestao)> setup{"setup", "partida"};  // the first-run record
  Etapa<std::string(const json& cfg)> sugestao_nick{"sugestao_nick", "diagnostico"};
  Etapa<std::string()> config_path{"config_path", "partida"};
  Etapa<void(const json& cfg)> registro_cabecalho{"registro_cabecalho", "partida"};
  // The block dictionary: (number of ways of writing, origin text); writes the accepted list.
  Etapa<std::pair<std::size_t, std::string>(const json& cfg)> dicionario{"dicionario", "blocos"};
  // Where the item names came from (the item catalogue is read here, once for the process).
  Etapa<std::string()> nomes_itens{"nomes_itens", "blocos"};
  Etapa<void(json& cfg)> livepix_migrar{"livepix_migrar", "livepix"};
  Etapa<VisaoEstado(const json& cfg)> criar_estado{"criar_estado", "rodada"};
  Etapa<void(const json& cfg)> uso_cfg{"uso_cfg", "partida"};
  // The actions file: whether it was created now; the one-time migrations; the count of actions.
  Etapa<bool()> criar_acoes_se_faltar{"criar_acoes_se_faltar", "acoes_editor", false};
  Etapa<void(json& cfg)> migrar_acoes{"migrar_acoes", "acoes_editor"};
  Etapa<std::size_t()> contar_acoes{"contar_acoes", "acoes"};
  // The settings as the sequence changed them in memory, for the program-wide store.
  Etapa<void(const json& cfg)> publicar_cfg{"publicar_cfg", "partida"};
  Etapa<bool()> modulos_iniciar{"modulos_iniciar", "processo", false};  // true when the registry loaded
  Etapa<void()> escutar_eventos_plataforma{"escutar_eventos_plataforma", "modulos"};
  Etapa<std::size_t(const json& cfg)> zonas_validas{"zonas_validas", "jogo"};
  Etapa<std::optional<std::string>(const std::string&)> tirar_env{"tirar_env", "processo"};  // read and remove
  Etapa<void()> guardas_do_laco{"guardas_do_laco", "processo"};  // loop exception handler + freeze watchdog
  Etapa<std::string()> log_path{"log_path", "partida"};
  bool sem_janela = false;
  Etapa<void()> console_thread{"console_thread", "console"};
  Etapa<bool()> painel_iniciar{"painel_iniciar", "painel", false};
  Etapa<void()> bandeja_iniciar{"bandeja_iniciar", "processo"};
  Etapa<nucleo::awaitable<bool>(const std::string& origem)> iniciar_agora{
      "iniciar_agora", "processo", [](const std::string&) -> nucleo::awaitable<bool> { co_return false; }};
  Etapa<bool()> nick_pendente{"nick_pendente", "partida", false};
  Etapa<std::vector<TarefaLonga>()> tarefas{"tarefas", "processo"};             // rows 1 to 20 of the table
  Etapa<std::vector<FuncaoTarefa>()> tarefas_modulos{"tarefas_modulos", "modulos"};  // the registry's own tasks
  // Lines: `log` (timed console line), `imprimir` (plain console text), `diario`.
  Etapa<void(std::string_view)> log{"log", "partida"};
  Etapa<void(std::string_view)> imprimir{"imprimir", "partida"};
  Etapa<void(std::string_view tag, std::string_view texto)> diario{"diario", "partida"};
};

// The start-up summary lines of step 13 for the settings.
std::vector<std::string> resumo_partida(const json& cfg, std::size_t n_seguidores,
                                        const std::vector<std::string>& extras,
                                        std::size_t n_zonas);

// The whole normal run.
nucleo::awaitable<void> main_partida(PassosPartida p);

}  // namespace principal
