// The editor's "Testar no jogo": the action now in the editor, unsaved, run in the game as if a gift
// had just arrived, and what happened told line by line. A real run: its commands reach the game.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/corpo_acao.hpp"

namespace principal {

using json = nlohmann::ordered_json;
class State;

// The live dispatch's start of one action (exclusive hand-over, timeline, panel record, runner),
// with a report to fill; answers the runner's result (true, "erro" or false).
using RodarAcaoComRelatorio = std::function<nucleo::awaitable<json>(
    std::shared_ptr<const Acao> acao, std::string nick, std::string user, std::string gift, long long repeat,
    long long coins, std::shared_ptr<Relatorio> relatorio)>;

inline constexpr std::size_t TESTE_MAX_LINHAS = 200000;

// The result record: `estado` ("feito", "erro", "sem_minecraft", "pausado" or "vazia"), `total`,
// `detalhado`, `aconteceu`, `nao_aconteceu`, `nao_aconteceu_linhas` and `falhas` (each `linha` and
// `saida`); before anything runs, only `estado`, `total` 0 and an empty `falhas`. A failure of the
// run is not caught: it reaches the caller. `run_action` must be plugged in.
nucleo::awaitable<json> testar_acao_painel(State& state, std::vector<std::string> linhas, std::string nome,
                                           RodarAcaoComRelatorio run_action);

}  // namespace principal
