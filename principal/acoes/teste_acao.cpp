// The editor's action test.
#include "principal/acoes/teste_acao.hpp"

#include <algorithm>
#include <stdexcept>

#include "modulos/modo_fila/modo_fila.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/respostas_mod.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

namespace {

inline constexpr std::size_t MAX_LISTADAS = 5;

json curto(const char* estado) { return json{{"estado", estado}, {"total", 0}, {"falhas", json::array()}}; }

// The header's one name: brackets and bars removed, trimmed, "Teste" when nothing is left.
std::string nome_do_cabecalho(const std::string& nome) {
  std::string r;
  for (char c : nome)
    if (c != '[' && c != ']' && c != '|') r += c;
  r = nucleo::strip(r);
  return r.empty() ? "Teste" : r;
}

std::string estado_do_relatorio(const Relatorio& rel, const json& resultado) {
  if (rel.motivo == "pausado" || rel.motivo == "vazia" || rel.motivo == "sem_minecraft") return rel.motivo;
  const bool nenhuma_resposta = std::none_of(rel.falhas.begin(), rel.falhas.end(),
                                             [](const EntradaRelatorio& e) { return e.resposta.has_value(); });
  if (!rel.falhas.empty() && nenhuma_resposta && static_cast<long long>(rel.falhas.size()) == rel.total)
    return "sem_minecraft";
  if (resultado == json(true)) return "feito";
  // Every failed line was taken by the game and its reply stopped halfway: nothing was refused.
  const bool todas_cortadas = !rel.falhas.empty() && std::all_of(rel.falhas.begin(), rel.falhas.end(), [](const EntradaRelatorio& e) {
    return e.resposta && e.resposta->starts_with(programa::minecraft::RESPOSTA_CORTADA);
  });
  if (todas_cortadas) return "cortada";
  // Every failed line was taken by the game, and its time ran out on some: they may have run.
  const bool todas_tomadas = !rel.falhas.empty() && std::all_of(rel.falhas.begin(), rel.falhas.end(), [](const EntradaRelatorio& e) {
    return ::modulos::modo_fila::pode_ter_rodado(e.resposta, e.linha);
  });
  if (todas_tomadas) return "demorou";
  // Lines the game never answered are no refusal: the header says which it was.
  const bool so_sem_resposta =
      !rel.falhas.empty() && std::all_of(rel.falhas.begin(), rel.falhas.end(), [](const EntradaRelatorio& e) {
        return resposta_mod(e.resposta, e.linha).classe == "sem_resposta";
      });
  return so_sem_resposta ? "sem_resposta" : "erro";
}

}  // namespace

nucleo::awaitable<json> testar_acao_painel(State& state, std::vector<std::string> linhas, std::string nome,
                                           RodarAcaoComRelatorio run_action) {
  if (!run_action) throw std::logic_error("o teste de ação precisa do início de ações do ao vivo");
  std::vector<std::string> texto;
  texto.reserve(std::min(linhas.size(), TESTE_MAX_LINHAS) + 1);
  texto.push_back("[" + nome_do_cabecalho(nome) + "]");
  for (std::size_t i = 0; i < linhas.size() && i < TESTE_MAX_LINHAS; ++i) texto.push_back(std::move(linhas[i]));
  const MapaAcoes mapa = acoes_de_linhas(texto);
  std::shared_ptr<const Acao> acao = mapa.vazio() ? nullptr : mapa.entradas().front().second;
  if (!acao || (acao->linhas.empty() && acao->opcoes.empty())) co_return curto("vazia");

  {
    const std::shared_ptr<const json> cfg = state.cfg();
    auto aw = run_cmd(*cfg, "time query daytime", 0);
    auto sonda = co_await std::move(aw);
    if (!sonda) co_return curto("sem_minecraft");
  }

  auto rel = std::make_shared<Relatorio>();
  const long long coins = acao->moedas.value_or(0);
  auto aw = run_action(acao, "Teste", "teste", acao->nome, 1, coins, rel);
  const json resultado = co_await std::move(aw);

  std::string estado = estado_do_relatorio(*rel, resultado);
  const std::vector<EntradaRelatorio> vazio;
  const auto& respostas = rel->respostas ? *rel->respostas : vazio;
  std::vector<std::string> classes;
  classes.reserve(respostas.size());
  // Each reply read with its line, whose names (a score holder called "SEM_MUNDO") tell nothing.
  for (const auto& e : respostas) classes.push_back(resposta_mod(e.resposta, e.linha).classe);
  const auto tem = [&classes](const char* c) { return std::find(classes.begin(), classes.end(), c) != classes.end(); };
  if (estado == "feito" && (tem("sem_jogador") || tem("sem_mundo"))) estado = "sem_minecraft";

  std::vector<std::string> sem_efeito;
  for (std::size_t i = 0; i < respostas.size(); ++i)
    if (classes[i] == "nao_aconteceu") sem_efeito.push_back(nucleo::cortar(respostas[i].linha, 160));

  json falhas = json::array();
  for (std::size_t i = 0; i < rel->falhas.size() && i < MAX_LISTADAS; ++i) {
    const auto& f = rel->falhas[i];
    std::string saida = resposta_mod(f.resposta, f.linha).texto;
    // The refusal or the mod's failure in words, as the other cards that report a command say it.
    if (saida.empty() && f.resposta) saida = programa::minecraft::motivo_da_resposta(*f.resposta, 200, f.linha);
    falhas.push_back(json{{"linha", nucleo::cortar(f.linha, 160)}, {"saida", saida}});
  }
  json listadas = json::array();
  for (std::size_t i = 0; i < sem_efeito.size() && i < MAX_LISTADAS; ++i) listadas.push_back(sem_efeito[i]);

  co_return json{{"estado", estado},
                 {"total", rel->total},
                 {"detalhado", tem("aconteceu") || tem("nao_aconteceu")},
                 {"aconteceu", std::count(classes.begin(), classes.end(), "aconteceu")},
                 {"nao_aconteceu", sem_efeito.size()},
                 {"nao_aconteceu_linhas", std::move(listadas)},
                 {"falhas", std::move(falhas)}};
}

}  // namespace principal
