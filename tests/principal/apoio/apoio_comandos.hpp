// A dispatcher table over a real State and settings store in a temporary data folder, with every
// part of the program that is not under test replaced by a recorder.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "nucleo/configuracao.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/busca_acao.hpp"
#include "principal/console/comandos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/rodada/state.hpp"
#include "programa/dados/config_padrao.hpp"

namespace teste_cmd {

using principal::Json;
using principal::LinhaResposta;

inline const std::vector<std::string> ACOES_TXT = {
    "[Rosa | rose | rosas]", "say rosa", "say de novo",
    "[Leão]",                "@repetir", "say leão",
    "[Galáxia]",             "@opcao um", "say um", "@opcao dois", "say dois"};

class Mesa : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    Json inicial = programa::DEFAULT_CONFIG();
    inicial["jogador"] = "Steve";
    config = std::make_unique<nucleo::Configuracao>(inicial);
    st = std::make_unique<principal::State>(
        [this] { return config->ler(); }, teste_state::dicionario(teste_state::nomes_padrao()),
        principal::CaminhosRegistros::na_pasta(amb.pasta.caminho()), amb.ganchos());
    st->iniciado = true;
    m = std::make_unique<principal::MesaComandos>(*st, *config);
    m->log = [this](std::string_view t) { saida.push_back({true, std::string(t)}); };
    m->imprimir = [this](std::string_view t) { saida.push_back({false, std::string(t)}); };
    m->salvar_config = [this](const Json& c) { salvos.push_back(c); };
    m->iniciar_tarefa = [this](nucleo::awaitable<void> corpo, std::string nome) {
      tarefas.push_back(nome);
      corpos.push_back(std::move(corpo));
    };
    m->iniciar_agora = [](std::string) -> nucleo::awaitable<bool> { co_return true; };
    m->painel_url = [this] { return url; };
    m->reiniciar_programa = [](std::string) -> nucleo::awaitable<void> { co_return; };
    // `sair` sends its last words from threads of their own.
    m->enviar_jogo = [this](const Json&, const std::string& c) -> std::string {
      {
        std::lock_guard lk(jogo_m);
        jogo.push_back(c);
      }
      if (jogo_fechado) throw std::runtime_error("conexão recusada");
      return "OK";
    };
    m->prazo_sair = std::chrono::seconds(60);  // the test's commands answer at once
    m->diario_final = [this] { chamadas.push_back("diario_final"); };
    m->sair_processo = [this](int s) { chamadas.push_back("sair " + std::to_string(s)); };
    m->simular_seguidor = [this](std::string n) { chamadas.push_back("simular_seguidor '" + n + "'"); };
    m->handle_message = [this](const std::string& raw) { chamadas.push_back("evento " + raw); };
    m->refazer_evento = [this](long long pid) { chamadas.push_back("refazer " + std::to_string(pid)); };
    m->load_actions = [] { return principal::acoes_de_linhas(ACOES_TXT); };
    m->find_action = [](const Json& cfg, const std::string& nome) {
      return principal::find_action(cfg, principal::acoes_de_linhas(ACOES_TXT), {}, nome);
    };
    m->run_action = [this](std::shared_ptr<const principal::Acao> a, std::string nick, std::string user,
                           std::string gift) -> nucleo::awaitable<void> {
      rodadas.push_back(a);
      chamadas.push_back("acao " + a->nome + " " + nick + " " + user + " " + gift);
      co_return;
    };
    m->medir = [this](long long n) {
      chamadas.push_back("medir " + std::to_string(n));
      return nada();
    };
    m->cmd_proteger = [](std::vector<std::string>) -> nucleo::awaitable<void> { co_return; };
    m->show_zones = [this](const Json&) { chamadas.push_back("zonas"); };
    m->cmd_verificar = []() -> nucleo::awaitable<void> { co_return; };
    m->cmd_chunk = []() -> nucleo::awaitable<void> { co_return; };
    m->cmd_mundo = []() -> nucleo::awaitable<void> { co_return; };
    m->mundo_esquecer_cache = [this] { chamadas.push_back("mundo_cache"); };
    m->cmd_livepix = [this](const std::vector<std::string>& a) {
      chamadas.push_back("livepix " + std::to_string(a.size()));
    };
    m->cmd_celular = [this](const std::vector<std::string>& a) {
      chamadas.push_back("celular " + std::to_string(a.size()));
    };
    m->dar_kit = [this]() -> nucleo::awaitable<std::optional<std::string>> { co_return kit_recusa; };
    m->recarregar_dicionario = [this](const Json&) { chamadas.push_back("recarregar"); };
    m->instalar_mod_corrigido = [](const Json&) { return std::pair<bool, std::string>{true, "mod instalado"}; };
  }
  void TearDown() override {
    principal::SETUP.definir_nick(false);
    AmbienteDiario::TearDown();
  }

  static nucleo::awaitable<void> nada() { co_return; }

  // Runs one line; the lines it wrote are in `saida` (emptied first).
  principal::Resposta operator()(const std::string& linha) {
    saida.clear();
    return principal::handle_console(*m, linha);
  }
  std::vector<std::string> textos() const {
    std::vector<std::string> r;
    for (const auto& l : saida) r.push_back(l.texto);
    return r;
  }
  Json cfg() const { return *config->ler(); }

  teste_state::Ambiente amb;
  std::unique_ptr<nucleo::Configuracao> config;
  std::unique_ptr<principal::State> st;
  std::unique_ptr<principal::MesaComandos> m;
  std::vector<LinhaResposta> saida;
  std::vector<Json> salvos;
  std::vector<std::string> tarefas;
  std::vector<nucleo::awaitable<void>> corpos;  // the started tasks' bodies, not run
  std::optional<std::string> kit_recusa;       // what the stand-in kit's give answers
  std::vector<std::string> chamadas;
  std::mutex jogo_m;
  std::vector<std::string> jogo;
  std::vector<std::shared_ptr<const principal::Acao>> rodadas;
  bool jogo_fechado = false;
  std::string url;
};

}  // namespace teste_cmd
