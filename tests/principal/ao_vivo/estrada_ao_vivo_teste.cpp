// The live road put together, in this process, against the fake TikFinity and the fake game mod:
// a comment on the live becomes fill commands in the game, a gift's thank-you reaches the screen
// and its action reaches the engine, and ending the run ends every task.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "nucleo/de_fora.hpp"
#include "apoio/processo.hpp"
#include "tests/principal/apoio/comando_fill.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/rodada/trabalhadores.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using namespace std::chrono_literals;
using principal::Json;

struct Estrada {
  apoio::PastaTemporaria pasta;
  pares::ModJogo jogo;
  pares::TikFinityFalso tf;
  nucleo::Laco laco;
  std::shared_ptr<const Json> cfg;
  std::vector<std::string> linhas;
  std::vector<std::pair<std::string, Json>> acoes;  // (action name, nick) the engine was given
  std::unique_ptr<principal::EstradaAoVivo> e;
  nucleo::Tarefa tarefas;

  Estrada() {
    Json c = programa::DEFAULT_CONFIG();
    c["minecraft_api"] = jogo.base();
    c["tikfinity_ws"] = tf.url();
    c["jogador"] = "Streamer01";
    c["segundos_entre_pedidos"] = 0;
    c["segundos_entre_comemoracoes"] = 0;
    cfg = std::make_shared<const Json>(std::move(c));
    std::ofstream(pasta.caminho() / "acoes_presentes.txt")
        << "[Rosa]\nsay obrigado {nick}\n\n[Leão]\nsay rugido\n";
    principal::FontesEstrada f;
    f.cfg = [this] { return cfg; };
    f.dicionario = principal::dicionario_de_leitura(principal::build_dictionary(*cfg));
    f.pasta_dados = pasta.caminho();
    f.arquivo_acoes = pasta.caminho() / "acoes_presentes.txt";
    f.ganchos_state.log = [this](std::string_view t) { linhas.push_back(nucleo::sem_marcas_de_fora(t)); };
    f.ganchos_state.log_file = [this](std::string_view t) { linhas.push_back(nucleo::sem_marcas_de_fora(t)); };
    f.corpo_acao = [this](const principal::AcaoRef& a, const std::string& nick, const std::string&,
                          const std::string&, long long, long long,
                          std::shared_ptr<principal::Relatorio>) -> nucleo::awaitable<principal::JsonAV> {
      acoes.emplace_back(a->nome, Json(nick));
      co_return principal::JsonAV(true);
    };
    e = std::make_unique<principal::EstradaAoVivo>(std::move(f));
    laco.postar([this] {
      std::vector<nucleo::awaitable<void>> todas;
      for (auto& t : e->tarefas()) todas.push_back(t.fn());
      tarefas = nucleo::spawn(nucleo::reunir(std::move(todas)));
    });
  }
  ~Estrada() {
    if (tarefas.valida() && !tarefas.terminou()) parar();
  }
  void parar() {
    tarefas.cancelar();
    laco.rodar_ate([this] { return tarefas.terminou(); });
  }
  // Runs the loop until `pronto`; `limite` of real time only bounds a test that went wrong (a loaded
  // machine may take long to get there).
  bool ate(const std::function<bool()>& pronto, std::chrono::milliseconds limite = 60s) {
    auto fim = std::chrono::steady_clock::now() + limite;
    laco.rodar_ate([&] { return pronto() || std::chrono::steady_clock::now() > fim; });
    return pronto();
  }
  bool ligado() {
    // The fake takes a connection as its own only after its side of the handshake, which may
    // end after the client's.
    return ate([this] { return tarefas.valida() && e->state().ws_ok && tf.conexoes() >= 1; });
  }
  void comentar(const std::string& user, const std::string& texto, int follow = 1) {
    ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Nick " + user},
                                          {"comment", texto}, {"followRole", follow}}));
  }
  std::vector<std::string> fills() const {
    std::vector<std::string> r;
    for (auto& c : jogo.textos())
      if (teste::eh_fill(c)) r.push_back(c);
    return r;
  }
  bool tem_linha(const std::string& trecho) const {
    for (auto& l : linhas)
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }
};

TEST(EstradaAoVivo, ComentarioViraFillsDoBlocoNoJogo) {
  Estrada t;
  ASSERT_TRUE(t.ligado());
  t.comentar("ana", "pedra");
  ASSERT_TRUE(t.ate([&] { return t.e->state().mark_n == 1 && t.e->state().pending["ana"] == 0 &&
                                 !t.fills().empty(); }));
  auto recebidos = t.jogo.textos();
  const std::string tag = principal::tag_marcador(1);
  std::size_t marcador = recebidos.size(), primeiro_fill = recebidos.size();
  for (std::size_t i = 0; i < recebidos.size(); ++i) {
    if (marcador == recebidos.size() && recebidos[i].find("summon minecraft:marker") != std::string::npos)
      marcador = i;
    if (primeiro_fill == recebidos.size() && teste::eh_fill(recebidos[i])) primeiro_fill = i;
  }
  EXPECT_LT(marcador, primeiro_fill);
  for (auto& f : t.fills()) {
    EXPECT_EQ(f.rfind("execute ", 0), 0u) << f;  // every fill stands on the request's marker
    EXPECT_NE(f.find(tag), std::string::npos) << f;
    EXPECT_NE(f.find("minecraft:stone"), std::string::npos) << f;
  }
  EXPECT_TRUE(t.tem_linha("EXECUTANDO: Nick ana -> ")) << ::testing::PrintToString(t.linhas);

  // A forbidden block and a viewer who does not follow: refused, nothing more reaches the game.
  const auto antes = t.fills().size();
  t.comentar("bia", "bedrock");
  t.comentar("caio", "pedra", 0);
  ASSERT_TRUE(t.ate([&] { return t.tem_linha("bloco proibido") && t.e->state().denied_seen.count("caio"); }));
  t.ate([] { return false; }, 300ms);
  EXPECT_EQ(t.fills().size(), antes);
  EXPECT_EQ(t.e->state().mark_n, 1);
}

TEST(EstradaAoVivo, PresenteAgradeceNaTelaEEntregaAcaoAoMotor) {
  Estrada t;
  ASSERT_TRUE(t.ligado());
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "dani"}, {"nickname", "Dani"}, {"giftName", "Rose"},
                                          {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                          {"diamondCount", 1}, {"msgId", 1}}));
  ASSERT_TRUE(t.ate([&] {
    for (auto& c : t.jogo.textos())
      if (c.find("Dani") != std::string::npos && c.rfind("tellraw", 0) == 0) return !t.acoes.empty();
    return false;
  })) << ::testing::PrintToString(t.jogo.textos());
  // "Rose" reaches the block [Rosa] through the gift names in Portuguese.
  ASSERT_EQ(t.acoes.size(), 1u);
  EXPECT_EQ(t.acoes[0].first, "Rosa");
  EXPECT_EQ(t.acoes[0].second, "Dani");
  // Every event closed: the thank-you left the queue and the action's task ended.
  EXPECT_TRUE(t.ate([&] { return t.e->eventos_em_andamento() == 0; }));
}

TEST(EstradaAoVivo, FimDaRodadaEncerraTarefasEAcoesEmAndamento) {
  Estrada t;
  bool soltou = false;
  // An action that holds the engine until cancelled, then runs its clean-up.
  t.e->ao_vivo().ganchos().corpo_acao = [&](const principal::AcaoRef&, const std::string&, const std::string&,
                                            const std::string&, long long, long long,
                                            std::shared_ptr<principal::Relatorio>) -> nucleo::awaitable<principal::JsonAV> {
    std::exception_ptr falha;
    try {
      auto d = nucleo::dormir(3600);
      co_await std::move(d);
    } catch (...) {
      falha = std::current_exception();
    }
    soltou = true;
    if (falha) std::rethrow_exception(falha);
    co_return principal::JsonAV(true);
  };
  ASSERT_TRUE(t.ligado());
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "eva"}, {"giftName", "Leão"}, {"repeatCount", 1},
                                          {"giftType", 1}, {"repeatEnd", true}, {"msgId", 7}}));
  ASSERT_TRUE(t.ate([&] { return t.e->eventos_em_andamento() > 0; }));
  t.parar();
  EXPECT_TRUE(soltou);
  EXPECT_EQ(t.e->eventos_em_andamento(), 0u);
}

}  // namespace
