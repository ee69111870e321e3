// The live road put together: the run's State over the settings and the block vocabulary, the
// router of TikFinity's events with every hook plugged into the diary, the State, the chat intake,
// the actions file, the gift catalog, the celebrations and the action engine; and the long-running
// tasks that carry it (TikFinity's client, the block-request worker, the two celebration workers,
// the boss-bar keepers and the game keepers).
//
//   principal::EstradaAoVivo estrada(fontes);        // on the loop's thread
//   for (auto& t : estrada.tarefas()) ...            // started by the start-up, under the guard
//
// The program has one road, built by the start-up (the composition root) once its settings and
// block names are loaded. Everything here runs on the loop's thread.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"
#include "principal/comum/tarefa_longa.hpp"
#include "principal/ao_vivo/ao_vivo.hpp"
#include "principal/comemoracoes/decoracao.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

struct Acao;

// What the road is built from.
struct FontesEstrada {
  // The run's settings as they are now (the program: the start-up's configuration in `USO`).
  FonteConfig cfg;
  // The block vocabulary (the program: rebuilt from the names the start-up loaded).
  std::shared_ptr<const leitura_chat::Dicionario> dicionario;
  // The data folder of the viewer records and the actions files (the program: DADOS_DIR,
  // ACOES_PATH and ACOES_BEDROCK_PATH). Without a Bedrock list, one list serves both editions.
  std::filesystem::path pasta_dados;
  std::filesystem::path arquivo_acoes;
  std::filesystem::path arquivo_acoes_bedrock;
  // Hooks of the State a caller wants to replace (clocks, panel records); the rest are the road's.
  GanchosState ganchos_state;
  // The action runner: runs the lines of one event's action (true, "erro" or false). Empty: the
  // action engine's own.
  std::function<nucleo::awaitable<JsonAV>(const AcaoRef& acao, const std::string& nick,
                                          const std::string& user, const std::string& gift,
                                          long long repeat, long long coins,
                                          std::shared_ptr<Relatorio> relatorio)>
      corpo_acao;
};

// The chat reader's tables from the block dictionary.
std::shared_ptr<const leitura_chat::Dicionario> dicionario_de_leitura(const Dicionario& d);

class EstradaAoVivo {
 public:
  explicit EstradaAoVivo(FontesEstrada fontes);
  ~EstradaAoVivo();
  EstradaAoVivo(const EstradaAoVivo&) = delete;
  EstradaAoVivo& operator=(const EstradaAoVivo&) = delete;

  State& state() { return *state_; }
  AoVivo& ao_vivo() { return *ao_vivo_; }
  // What the celebrations read of the run.
  Palco palco();

  // The road's rows of the start-up's task table, in its order: ws_loop, worker, the gift and the
  // follow celebration workers, preparar_barras, vigia_barras, vigia_morte, vigia_caes,
  // manter_ambiente. Each function is bound to this road, which must outlive the tasks.
  std::vector<TarefaLonga> tarefas();

  // TikFinity's client alone; when it is cancelled (the run ends) the events it started are
  // cancelled too and waited for, so their clean-up (a cage's release) still runs.
  nucleo::awaitable<void> ws_loop();

  // Live events whose actions are still running.
  std::size_t eventos_em_andamento() const;

 private:
  GanchosAoVivo ganchos_ao_vivo(FontesEstrada& f);
  // The actions file in use for the settings as they are now.
  std::filesystem::path arquivo_acoes() const;

  std::filesystem::path acoes_java_, acoes_bedrock_;

  std::unique_ptr<State> state_;
  std::unique_ptr<nucleo::ConjuntoTarefas> eventos_;
  std::unique_ptr<AoVivo> ao_vivo_;
};

}  // namespace principal
