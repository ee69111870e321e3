// The normal run: `main_partida` brings the program up in its fixed order on the loop, then starts
// every long-running task at once and waits for them. The program opens stopped; the tasks that
// act on the game or the live wait for the run-start event.
//
// Each step that belongs to another part of the program is one named call in `PassosPartida`; a
// step whose part is not in this build stays empty and is skipped.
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

// One long-running task of the table: its name, and its function bound to the run state.
struct TarefaLonga {
  std::string nome;
  FuncaoTarefa fn;
  bool apos_iniciar = true;
};

struct PassosPartida {
  std::function<bool()> so_um_programa;
  std::function<void()> instalar_ganchos;
  std::function<void()> registrar_diario_final;
  std::function<std::pair<json, bool>()> load_config;  // (settings, created)
  std::function<bool()> tem_entrada;                   // the process has a standard input
  // False when the input ended before a nick was given.
  std::function<bool(json& cfg)> ask_player_name;
  std::function<void(bool nick, const std::string& sugestao)> setup;  // the first-run record
  std::function<std::string(const json& cfg)> sugestao_nick;
  std::function<std::string()> config_path;
  std::function<void(const json& cfg)> registro_cabecalho;
  // The block dictionary: (number of ways of writing, origin text); writes the accepted list.
  std::function<std::pair<std::size_t, std::string>(const json& cfg)> dicionario;
  std::function<void(const json& cfg)> livepix_migrar;
  std::function<VisaoEstado(const json& cfg)> criar_estado;
  std::function<void(const json& cfg)> uso_cfg;
  // The actions file: whether it was created now; then the count of actions.
  std::function<bool()> criar_acoes_se_faltar;
  std::function<void(json& cfg)> migrar_acoes;
  std::function<std::size_t()> contar_acoes;
  // The settings as the sequence changed them in memory, for the program-wide store.
  std::function<void(const json& cfg)> publicar_cfg;
  std::function<bool()> modulos_iniciar;  // true when the registry loaded
  std::function<void()> escutar_eventos_plataforma;
  std::function<std::size_t(const json& cfg)> zonas_validas;
  std::function<std::optional<std::string>(const std::string&)> tirar_env;  // read and remove
  std::function<void()> guardas_do_laco;  // loop exception handler + freeze watchdog
  std::function<std::string()> log_path;
  bool sem_janela = false;
  std::function<void()> console_thread;
  std::function<bool()> painel_iniciar;
  std::function<void()> bandeja_iniciar;
  std::function<nucleo::awaitable<bool>(const std::string& origem)> iniciar_agora;
  std::function<bool()> nick_pendente;
  std::function<std::vector<TarefaLonga>()> tarefas;          // rows 1 to 20 of the table
  std::function<std::vector<FuncaoTarefa>()> tarefas_modulos;  // the registry's own tasks
  // Lines: `log` (timed console line), `imprimir` (plain console text), `diario`.
  std::function<void(std::string_view)> log;
  std::function<void(std::string_view)> imprimir;
  std::function<void(std::string_view tag, std::string_view texto)> diario;
};

// The start-up summary lines of step 13 for the settings.
std::vector<std::string> resumo_partida(const json& cfg, std::size_t n_seguidores,
                                        const std::vector<std::string>& extras,
                                        std::size_t n_zonas);

// The whole normal run.
nucleo::awaitable<void> main_partida(PassosPartida p);

}  // namespace principal
