// LivePix with everything it reaches recorded: a vault in memory, the console and diary lines, the
// settings store and its saves, the game commands, the panel's records, the module events and the
// started actions; a hand-driven loop and clock; the fake TLS LivePix on demand.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "nucleo/configuracao.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/livepix_falso.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/comemoracoes/decoracao.hpp"
#include "principal/livepix/estado_livepix.hpp"
#include "principal/rodada/state.hpp"

namespace teste_lp {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

// The fake's certificates, made once per test process; their folder goes when the process ends.
inline const pares::CertificadosTeste& certificados() {
  static const apoio::PastaTemporaria pasta;
  static const pares::CertificadosTeste c = pares::criar_certificados(pasta.caminho() / "certs");
  return c;
}

class AmbienteLivePix : public ::testing::Test {
 protected:
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  apoio::PastaTemporaria pasta;
  nucleo::Configuracao config{Json{{"jogador", "Streamer_1"}}};
  Json cofre = Json::object();
  bool cofre_quebrado = false;  // writes fail
  std::vector<std::string> console, arquivo, diario, excecoes, impressas;
  std::vector<Json> salvos;
  std::vector<std::string> comandos;        // game commands, in order
  std::vector<Json> painel;                 // the panel's records, changed in place
  std::vector<std::pair<std::string, Json>> eventos;  // module events
  std::vector<std::string> acoes_rodadas;   // "acao|nick|user|gift"
  std::set<std::string> acoes_existentes{"LivePix"};
  nucleo::Laco laco;
  nucleo::ConjuntoTarefas tarefas;
  std::unique_ptr<principal::State> state;

  void SetUp() override {
    lpx::LP().zerar();
    lpx::LP_CANAL().zerar();
    lpx::FontesLivePix& f = lpx::FONTES_LP();
    f = lpx::FontesLivePix{};
    f.log = [this](std::string_view t) { console.push_back(nucleo::sem_marcas_de_fora(t)); };
    f.log_file = [this](std::string_view t) { arquivo.push_back(nucleo::sem_marcas_de_fora(t)); };
    f.diario = [this](std::string_view tag, std::string_view t, bool flag) {
      diario.push_back(std::string(flag ? "!! " : "") + std::string(tag) + " " + nucleo::sem_marcas_de_fora(t));
    };
    f.diario_excecao = [this](std::string_view onde) { excecoes.emplace_back(onde); };
    f.imprimir = [this](std::string_view t) { impressas.emplace_back(t); };
    f.config = &config;
    f.salvar_config = [this](const Json& c) { salvos.push_back(c); };
    f.cofre_ler = [this] { return cofre; };
    f.cofre_gravar = [this](const Json& d) {
      if (cofre_quebrado) throw std::runtime_error("cofre sem proteção");
      cofre = d;
    };
    f.cofre_modo = [] { return std::string("arquivo"); };
    f.run_cmd = [this](std::shared_ptr<const Json>, std::string cmd, int retries)
        -> nucleo::awaitable<std::optional<std::string>> {
      EXPECT_EQ(retries, 0);
      comandos.push_back(cmd);
      co_return std::string("ok");
    };
    f.painel_evento = [this](std::string_view tipo, const Json& campos) {
      Json r{{"id", static_cast<long long>(painel.size() + 1)}, {"tipo", std::string(tipo)}};
      for (auto it = campos.begin(); it != campos.end(); ++it) r[it.key()] = it.value();
      painel.push_back(r);
      return r;
    };
    f.painel_evento_mudar = [this](long long id, const Json& campos) {
      for (auto it = campos.begin(); it != campos.end(); ++it) painel.at(id - 1)[it.key()] = it.value();
    };
    f.spawn = [this](principal::State&, nucleo::awaitable<void> corpo) { nucleo::spawn(std::move(corpo), &tarefas); };
    f.find_action = [this](const std::string& nome) -> lpx::AcaoLP {
      if (!acoes_existentes.count(nome)) return nullptr;
      auto a = std::make_shared<principal::Acao>();
      a->nome = nome;
      return a;
    };
    f.run_action = [this](lpx::AcaoLP a, std::string nick, std::string user, std::string gift)
        -> nucleo::awaitable<void> {
      acoes_rodadas.push_back(a->nome + "|" + nick + "|" + user + "|" + gift);
      co_return;
    };
    f.emitir = [this](const std::string& ev, const Json& dados) {
      eventos.emplace_back(ev, dados);
      return true;
    };
    state = std::make_unique<principal::State>([this] { return config.ler(); }, nullptr,
                                               principal::CaminhosRegistros::na_pasta(pasta.caminho()));
    f.state_do_painel = [this] { return state.get(); };
  }

  void TearDown() override {
    tarefas.cancelar_todas();
    laco.rodar_ate([&] { return tarefas.tamanho() == 0; });
    // A worker call a task gave up on still hands its end to this loop: it must have done so
    // before the loop goes.
    laco.rodar_ate([] {
      return nucleo::MC_POOL().ocupadas() == 0 && nucleo::MC_POOL().na_fila() == 0 &&
             principal::pool_enfeites().ocupadas() == 0 && principal::pool_enfeites().na_fila() == 0;
    });
    laco.rodar_pendentes();
    state.reset();
    lpx::FONTES_LP() = lpx::FontesLivePix{};
    lpx::LP().zerar();
    lpx::LP_CANAL().zerar();
  }

  // The settings' section `livepix` (merged into what is stored).
  void ajustes(const Json& livepix) {
    config.alterar([&](Json& c) {
      Json& s = c["livepix"];
      if (!s.is_object()) s = Json::object();
      for (auto it = livepix.begin(); it != livepix.end(); ++it) s[it.key()] = it.value();
    });
  }

  // Points the LivePix hosts at the fake.
  void usar_falso(const pares::LivePixFalso& falso) {
    lpx::FONTES_LP().rede.portas.clear();
    for (const char* h : {"oauth.livepix.gg", "api.livepix.gg", "webservice.livepix.gg", "pubsub.livepix.gg"})
      lpx::FONTES_LP().rede.portas[h] = falso.porta();
    lpx::FONTES_LP().rede.arquivo_ca = certificados().ca.string();
  }

  // Runs `aw` on the loop to its end.
  template <class T>
  T no_laco(nucleo::awaitable<T> aw) {
    return nucleo::rodar_ate(laco, std::move(aw));
  }

  // Lets the loop and the worker threads work for a moment of real time.
  void girar(int vezes = 50) {
    for (int i = 0; i < vezes; ++i) {
      laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Runs the loop until `pronto`, at most `limite` of real time (a bound for a test gone wrong
  // only: the workers may take seconds on a loaded machine); false when it never came.
  bool ate(const std::function<bool()>& pronto, std::chrono::milliseconds limite = apoio::PRAZO_LONGO) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!pronto()) {
      if (std::chrono::steady_clock::now() > fim) return false;
      laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Moves the clock in steps, letting the loop run after each.
  void avancar(double segundos, double passo = 0.5) {
    for (double feito = 0; feito < segundos - 1e-9; feito += passo) {
      relogio->avancar(std::min(passo, segundos - feito));
      girar(3);
    }
  }

  lpx::DadosLivePix dados() const { return lpx::LP().d.copia(); }
};

}  // namespace teste_lp
