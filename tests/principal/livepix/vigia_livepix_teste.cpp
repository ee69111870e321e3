#include "principal/livepix/vigia_livepix.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "principal/livepix/painel_livepix.hpp"
#include "tests/principal/apoio/apoio_livepix.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

// The polling task on the hand-driven clock, against LivePix answered in memory.
class LivePixVigia : public teste_lp::AmbienteLivePix {
 protected:
  std::mutex m;
  std::condition_variable cv;
  int status_listas = 200;
  Json mensagens = Json::array();
  bool segurar = false;  // the lists never answer until released
  // LivePix answers only once the test has said what it holds: the task's first fetch starts in
  // SetUp, before the test body, and must not see the list the test has yet to set.
  bool respondendo = false;
  std::atomic<int> buscas{0};
  std::atomic<int> em_voo{0};  // stub calls still running on worker threads
  nucleo::Tarefa tarefa;

  void SetUp() override {
    AmbienteLivePix::SetUp();
    ajustes({{"ligado", true}, {"client_id", "id-1"}, {"regras", Json::parse(R"([{"valor":0,"modo":"minimo"}])")}});
    cofre = {{"client_secret", "seg-1"}};
    lpx::FONTES_LP().http = [this](const plataforma::PedidoHttp& p) {
      ++em_voo;
      struct Fim {
        std::atomic<int>& n;
        ~Fim() { --n; }
      } fim{em_voo};
      plataforma::RespostaHttp r;
      r.status = 200;
      if (p.url.find("/oauth2/token") != std::string::npos) {
        r.corpo = R"({"access_token":"t","expires_in":3600})";
        return r;
      }
      std::unique_lock lk(m);
      if (p.url.find("/v2/messages") != std::string::npos) ++buscas;
      cv.wait(lk, [&] { return respondendo && !segurar; });
      r.status = status_listas;
      r.corpo = p.url.find("/v2/messages") != std::string::npos ? Json{{"data", mensagens}}.dump() : "{}";
      return r;
    };
    laco.postar([this] { tarefa = nucleo::spawn(lpx::vigia_livepix(*state), &tarefas); });
    laco.rodar_pendentes();
  }
  void TearDown() override {
    tarefas.cancelar_todas();
    {
      std::lock_guard lk(m);
      segurar = false;
      respondendo = true;
    }
    cv.notify_all();
    // A fetch the task gave up on still runs on its worker: it must end before the fixture goes.
    ate([&] { return em_voo.load() == 0 && tarefas.tamanho() == 0; });
    AmbienteLivePix::TearDown();
  }
  void listar(std::initializer_list<const char*> ids, int status = 200) {
    std::lock_guard lk(m);
    mensagens = Json::array();
    for (const char* id : ids) mensagens.push_back(Json{{"id", id}, {"amount", 500}, {"username", id}});
    status_listas = status;
    respondendo = true;
    cv.notify_all();
  }
  // The cycle the task is in finishes its fetch (real time for the worker thread).
  // Its stub calls over and their outcome handed back to the loop, so the task has gone on to its
  // next wait before the test moves the clock.
  void ate_buscas(int n) {
    ASSERT_TRUE(ate([&] {
      return buscas.load() >= n && em_voo.load() == 0 && nucleo::MC_POOL().ocupadas() == 0 &&
             nucleo::MC_POOL().na_fila() == 0 && principal::pool_enfeites().ocupadas() == 0 &&
             principal::pool_enfeites().na_fila() == 0 && dados().estado != "conectando";
    })) << situacao();
    girar();
  }
  int doacoes() { return static_cast<int>(painel.size()); }
  // The watcher's 30 s pause in a task of its own; `fim` when it ends.
  void dormir_30s(bool& fim) {
    laco.postar([&] {
      nucleo::spawn(
          [](bool* f) -> nucleo::awaitable<void> {
            co_await lpx::_lp_dormir(30.0);
            *f = true;
          }(&fim),
          &tarefas);
    });
  }
  // What the task was doing, for a failure's message.
  std::string situacao() {
    auto d = dados();
    std::string r = "estado=" + d.estado + " msg=" + d.msg + " buscas=" + std::to_string(buscas.load()) +
                    " em_voo=" + std::to_string(em_voo.load()) + " primeira=" + std::to_string(d.primeira) + " logs:";
    for (auto& l : d.logs) r += " | " + l.dump();
    return r;
  }
};

TEST_F(LivePixVigia, PrimeiraPassadaSoAnotaEDepoisTrataONovo) {
  listar({"a", "b"});
  ate_buscas(1);
  ASSERT_TRUE(ate([&] { return dados().estado == "ok"; }));
  EXPECT_EQ(dados().msg, "Conectado");
  EXPECT_EQ(dados().logs.front()["m"], "Conectado ao LivePix. (permissões usadas: payments:read messages:read)");
  EXPECT_EQ(doacoes(), 0);
  listar({"c", "a", "b"});
  avancar(6.0);
  ate_buscas(2);
  ASSERT_TRUE(ate([&] { return doacoes() == 1; })) << situacao();
  EXPECT_EQ(painel[0]["nick"], "c");
  // Nothing new: nothing handled, the interval is not shorter than the settings say.
  avancar(5.5);
  EXPECT_EQ(buscas.load(), 2);
  avancar(0.5);
  ate_buscas(3);
  EXPECT_EQ(doacoes(), 1);
}

TEST_F(LivePixVigia, FalhaDepoisDeConectadoTentaUmaVezEEsperaOStreamer) {
  listar({"a"});
  ate_buscas(1);
  ASSERT_TRUE(ate([&] { return dados().estado == "ok"; }));
  listar({"a"}, 500);
  avancar(6.0);
  ate_buscas(2);
  const std::string erro = "não consegui ler as doações (/v2/messages: HTTP 500; /v2/payments: HTTP 500)";
  ASSERT_TRUE(ate([&] { return dados().estado == "erro"; }));
  EXPECT_EQ(dados().msg, erro);
  // A donation made during the drop: the one retry, 30 s later, still handles it.
  listar({"a", "durante"});
  avancar(29.5);
  EXPECT_EQ(buscas.load(), 2);
  avancar(0.5);
  ate_buscas(3);
  ASSERT_TRUE(ate([&] { return doacoes() == 1; })) << situacao();
  EXPECT_EQ(painel[0]["nick"], "durante");
  // Two failures in a row: no retry by itself, however long.
  listar({"a"}, 500);
  avancar(6.0);
  ate_buscas(4);
  avancar(30.0);
  ate_buscas(5);
  ASSERT_TRUE(ate([&] { return dados().estado == "erro"; }));
  avancar(300.0, 5.0);
  EXPECT_EQ(buscas.load(), 5);
  int erros_no_log = 0;
  for (const auto& l : dados().logs) erros_no_log += l["m"] == erro;
  EXPECT_EQ(erros_no_log, 2);  // once per failure that followed another state
  // "Tentar de novo" from the panel: within half a second, with a first pass.
  listar({"a", "novo"});
  EXPECT_EQ(lpx::livepix_salvar(Json{{"ligado", true}}), Json(true));
  EXPECT_EQ(dados().logs.back()["m"], "Tentando conectar de novo (você clicou no botão).");
  avancar(0.5);
  ate_buscas(6);
  ASSERT_TRUE(ate([&] { return dados().estado == "ok"; }));
  EXPECT_EQ(doacoes(), 1);
}

TEST_F(LivePixVigia, PrimeiraFalhaEsperaODesligarOuOBotao) {
  listar({}, 500);
  ate_buscas(1);
  avancar(120.0, 5.0);
  EXPECT_EQ(buscas.load(), 1);
  EXPECT_TRUE(dados().primeira);
  lpx::livepix_salvar(Json{{"ligado", false}});
  avancar(0.5);
  ASSERT_TRUE(ate([&] { return dados().estado == "desligado"; }));
  EXPECT_EQ(dados().msg, "");
  // Missing credentials: said in the state, and nothing asked.
  cofre = Json::object();
  lpx::livepix_salvar(Json{{"ligado", true}});
  avancar(2.0);
  ASSERT_TRUE(ate([&] { return dados().estado == "erro"; }));
  EXPECT_EQ(dados().msg, "Faltam o Client ID e o Client Secret.");
  EXPECT_EQ(buscas.load(), 1);
}

TEST_F(LivePixVigia, BuscaQueNaoRespondeEm40Segundos) {
  {
    std::lock_guard lk(m);
    segurar = true;
  }
  ASSERT_TRUE(ate([&] { return buscas.load() == 1; }));
  avancar(39.5);
  EXPECT_EQ(dados().estado, "conectando");
  avancar(0.5);
  ASSERT_TRUE(ate([&] { return dados().estado == "erro"; }));
  EXPECT_EQ(dados().msg,
            "o LivePix não respondeu em 40 segundos (internet lenta, firewall ou antivírus bloqueando?). Não vou "
            "insistir sozinho (para não arriscar a sua conta do LivePix): clique em “Tentar de novo”.");
}

TEST_F(LivePixVigia, FalhaNumaDoacaoNaoPerdeAsOutras) {
  listar({"a"});
  ate_buscas(1);
  ASSERT_TRUE(ate([&] { return dados().estado == "ok"; }));
  int chamadas = 0;
  auto registrar = lpx::FONTES_LP().painel_evento;
  lpx::FONTES_LP().painel_evento = [&, registrar](std::string_view tipo, const Json& campos) {
    if (chamadas++ == 0) throw std::runtime_error("painel cheio");
    return registrar(tipo, campos);
  };
  listar({"a", "b", "c"});
  avancar(6.0);
  ate_buscas(2);
  ASSERT_TRUE(ate([&] { return doacoes() == 1; })) << situacao();
  EXPECT_EQ(excecoes, std::vector<std::string>{"livepix (doação)"});
  // Both stay seen: the failed one is not handled again.
  listar({"a", "b", "c"});
  avancar(6.0);
  ate_buscas(3);
  girar(20);
  EXPECT_EQ(doacoes(), 1);
}

TEST_F(LivePixVigia, VistosCortadosEIntervalo) {
  listar({});
  ate_buscas(1);
  ASSERT_TRUE(ate([&] { return dados().estado == "ok"; }));
  auto& vistos = lpx::LP().vistos;
  for (int i = 0; i < 600; ++i) vistos["velho-" + std::to_string(i)] = relogio->monotonico() - 600.0 + i;
  listar({"novo"});
  avancar(6.0);
  ate_buscas(2);
  ASSERT_TRUE(ate([&] { return doacoes() == 1; })) << situacao();
  girar(5);
  EXPECT_EQ(vistos.size(), 401u);
  EXPECT_FALSE(vistos.count("velho-199"));
  EXPECT_TRUE(vistos.count("velho-200"));
  EXPECT_TRUE(vistos.count("m:novo"));
  const std::pair<Json, double> intervalos[] = {{0, 6.0}, {"", 6.0}, {1, 3.0}, {2, 3.0}, {4.5, 4.5}, {"7", 7.0}, {"x", 6.0}};
  for (const auto& [v, s] : intervalos) EXPECT_EQ(lpx::lp_intervalo(Json{{"intervalo_s", v}}), s) << v;
}

// The computer's clock set back an hour: the ids seen after it still count as the newest, so the
// cut does not drop a donation just handled and hand it over again at the next fetch.
TEST_F(LivePixVigia, VistosCortadosPelaOrdemMesmoComAHoraAcertada) {
  std::vector<std::string> velhos;
  for (int i = 0; i < 600; ++i) velhos.push_back("v" + std::to_string(1000 + i));
  // LivePix's list: the 600 old ones while they are recent, then what came after them.
  auto lista = [&](bool com_velhos, std::initializer_list<const char*> mais) {
    std::lock_guard lk(m);
    mensagens = Json::array();
    if (com_velhos)
      for (const auto& id : velhos) mensagens.push_back(Json{{"id", id}, {"amount", 500}, {"username", id}});
    for (const char* id : mais) mensagens.push_back(Json{{"id", id}, {"amount", 500}, {"username", id}});
    respondendo = true;
    cv.notify_all();
  };
  lista(true, {});
  ate_buscas(1);
  ASSERT_TRUE(ate([&] { return dados().estado == "ok"; })) << situacao();
  ASSERT_EQ(lpx::LP().vistos.size(), 600u);
  relogio->acertar_parede(-3600.0);
  lista(true, {"novo"});
  avancar(6.0);
  ate_buscas(2);
  ASSERT_TRUE(ate([&] { return doacoes() == 1; })) << situacao();
  lista(false, {"novo", "marca"});
  avancar(6.0);
  ate_buscas(3);
  // The next fetch starts only once this one's donations were handled.
  avancar(6.0);
  ate_buscas(4);
  EXPECT_EQ(doacoes(), 2);
  EXPECT_EQ(painel.back()["nick"], "marca");
}

TEST_F(LivePixVigia, PedidoDeAcordarCortaUmaEsperaSo) {
  listar({});
  tarefa.cancelar();
  ASSERT_TRUE(ate([&] { return tarefa.terminou(); })) << situacao();
  lpx::LP().acordar = true;
  bool acabou = false;
  dormir_30s(acabou);
  // The clock stands still: only the wake-up can end the 30 s wait.
  EXPECT_TRUE(ate([&] { return acabou; }));
  EXPECT_FALSE(lpx::LP().acordar.load());
}

// The computer's clock set back an hour during the watcher's 30 s pause: the pause still ends
// 30 s on, not an hour later (the donations would wait that hour).
TEST_F(LivePixVigia, AcertarAHoraDoComputadorNaoEsticaAEspera) {
  listar({});
  tarefa.cancelar();
  ASSERT_TRUE(ate([&] { return tarefa.terminou(); })) << situacao();
  lpx::LP().acordar = false;
  bool acabou = false;
  dormir_30s(acabou);
  girar(3);
  relogio->acertar_parede(-3600.0);
  avancar(29.0);
  EXPECT_FALSE(acabou);
  avancar(1.5);
  EXPECT_TRUE(ate([&] { return acabou; }));
}

}  // namespace
