#include "principal/livepix/widget_livepix.hpp"

#include <gtest/gtest.h>

#include "nucleo/sincronia.hpp"
#include "principal/livepix/painel_livepix.hpp"
#include "principal/livepix/vigia_livepix.hpp"
#include "tests/principal/apoio/apoio_livepix.hpp"
#include "apoio/wine.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

Json alerta_de(const Json& dd, const Json& config = Json::object(), const Json& id = "al-1") {
  Json a{{"data", {{"data", dd}, {"config", config}}}};
  if (!id.is_null()) a["alertId"] = id;
  return a;
}

TEST(LivePixAlertaParaEvento, ValorTipoEMoeda) {
  struct Caso {
    Json dd;
    std::optional<double> valor;
  };
  const std::vector<Caso> casos = {
      {{{"amount", {{"value", "10.50"}}}}, 10.5},
      {{{"amount", {{"value", "10,50"}}}}, std::nullopt},
      {{{"amount", {{"value", 0.004}}}}, std::nullopt},
      {{{"amount", {{"value", 5}, {"currency", "usd"}}}}, std::nullopt},
      {{{"amount", {{"value", 5}, {"currency", "brl"}}}}, 5.0},
      {{{"amount", {{"value", 2.005}}}}, 2.0},
      {{{"type", "gift"}, {"amount", {{"value", 5}}}}, std::nullopt},
      {{{"type", "message"}, {"amount", {{"value", 7}}}}, 7.0},
      {{{"amount", {{"value", "inf"}}}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(lpx::lp_valor_do_alerta(alerta_de(c.dd)), c.valor) << c.dd;
  // An amount that is not an object ends that alert's task (raised).
  EXPECT_THROW(lpx::lp_valor_do_alerta(alerta_de({{"amount", 5}})), std::exception);
}

TEST(LivePixAlertaParaEvento, NomeTesteERegraDoWidget) {
  Json a = lpx::lp_alerta_do_widget(alerta_de({{"author", "\"\\§`"}, {"message", "  Notificação de TESTE \n"}}), 2.0, false);
  EXPECT_EQ(a, Json::parse(R"({"nome":"Alguém","valor":2.0,"msg":"Notificação de TESTE","teste":true,
    "lp":{"min":5.0,"max":30.0,"som":false,"audio":5.0,"tts":""}})"));
  EXPECT_FALSE(lpx::lp_alerta_do_widget(alerta_de({{"author", "Ana"}, {"message", "oi"}}), 2.0, false)["teste"]);
  EXPECT_TRUE(lpx::lp_alerta_do_widget(alerta_de({{"author", "Ana"}}), 2.0, true)["teste"]);
  const std::string voz = "https://cdn.livepix.gg/tts/abc_1.mp3";
  struct Caso {
    Json config, lp;
  };
  const std::vector<Caso> casos = {
      {{{"minimumDuration", 45}, {"maximumDuration", 20}}, {{"min", 45.0}, {"max", 45.0}}},
      {{{"minimumDuration", 1000}, {"maximumDuration", -3}}, {{"min", 600.0}, {"max", 600.0}}},
      {{{"minimumDuration", "abc"}, {"maximumDuration", "12"}, {"audioDuration", true}}, {{"min", 5.0}, {"max", 12.0}, {"audio", 1.0}}},
      {{{"minimumDuration", 0}, {"audioDuration", nullptr}}, {{"min", 0.0}, {"audio", 5.0}}},
      {{{"audioEnabled", true}, {"audioUrl", "https://x"}}, {{"som", true}}},
      {{{"audioEnabled", true}}, {{"som", false}}},
      {{{"textToSpeechEnabled", true}, {"textToSpeechUrl", voz}}, {{"tts", voz}}},
      {{{"textToSpeechEnabled", true}, {"textToSpeechUrl", voz + "?x=1"}}, {{"tts", ""}}},
      {{{"textToSpeechEnabled", true}, {"textToSpeechUrl", "https://evil.example/tts/a.mp3"}}, {{"tts", ""}}},
      {{{"textToSpeechEnabled", false}, {"textToSpeechUrl", voz}}, {{"tts", ""}}},
  };
  for (const auto& c : casos) {
    const Json r = lpx::lp_alerta_do_widget(alerta_de({{"author", "Ana"}}, c.config), 3.0, false)["lp"];
    for (auto it = c.lp.begin(); it != c.lp.end(); ++it) EXPECT_EQ(r[it.key()], it.value()) << c.config << " " << it.key();
  }
}

class LivePixAlertas : public teste_lp::AmbienteLivePix {
 protected:
  void alerta(const Json& a) {
    laco.postar([this, a] { nucleo::spawn(lpx::_lp_canal_alerta(*state, a), &tarefas); });
    girar(5);
  }
  // The end of a polling cycle, as the polling task signals it.
  void fim_de_ciclo() {
    laco.postar([] {
      auto ev = lpx::lp_proximo_fim_de_ciclo();
      lpx::LP().fim_ciclo = std::make_shared<nucleo::Evento>();
      ev->definir();
    });
    girar(5);
  }
  Json dois(const std::string& msg, const Json& id = "al-1") {
    return alerta_de({{"author", "Ana"}, {"message", msg}, {"amount", {{"value", 2}}}}, Json::object(), id);
  }
};

TEST_F(LivePixAlertas, JanelaDoReplayMarcaUmAlertaSo) {
  lpx::LP_CANAL().replay_ate = relogio->monotonico() + 20;
  relogio->avancar(10);
  // Dropped inside the window: the window stays for the next alert.
  alerta(alerta_de({{"type", "gift"}, {"amount", {{"value", 2}}}}));
  EXPECT_TRUE(eventos.empty());
  EXPECT_GT(lpx::LP_CANAL().replay_ate.load(), 0.0);
  alerta(dois("oi"));
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].first, "livepix_widget");
  EXPECT_TRUE(eventos[0].second["alerta"]["teste"]);
  EXPECT_EQ(lpx::LP_CANAL().replay_ate.load(), 0.0);
  relogio->avancar(5);
  alerta(dois("oi"));
  ASSERT_EQ(eventos.size(), 2u);
  EXPECT_FALSE(eventos[1].second["alerta"]["teste"]);
  // A replay or a real alert never becomes a donation here.
  fim_de_ciclo();
  EXPECT_TRUE(painel.empty());
}

TEST_F(LivePixAlertas, TesteDoSiteViraDoacaoSimuladaDepoisDoCiclo) {
  alerta(dois(" Notificação de Teste "));
  // The overlay gets it at once; the simulation waits for the polling cycle.
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_TRUE(painel.empty());
  fim_de_ciclo();
  ASSERT_EQ(painel.size(), 1u);
  EXPECT_EQ(painel[0]["simulado"], true);
  EXPECT_EQ(painel[0]["widget"], true);
  EXPECT_EQ(painel[0]["nick"], "Ana");
  EXPECT_EQ(comandos.size(), 2u);
  EXPECT_EQ(acoes_rodadas.size(), 1u);
  // A donor who typed the test text with a real donation of that value: the polling handled it.
  lpx::LP().recentes.push_back({2.0, relogio->monotonico(), "p", false});
  alerta(dois("notificação de teste", "al-2"));
  fim_de_ciclo();
  EXPECT_EQ(painel.size(), 1u);
  // Another value, or one handled more than 180 s ago, does not stand in for it.
  relogio->avancar(181);
  alerta(dois("notificação de teste", nullptr));
  fim_de_ciclo();
  EXPECT_EQ(painel.size(), 2u);
}

class LivePixRepetir : public LivePixAlertas {
 protected:
  pares::LivePixFalso falso{teste_lp::certificados()};
  void SetUp() override {
    LivePixAlertas::SetUp();
    usar_falso(falso);
    ajustes({{"client_id", "id-1"}});
    cofre = {{"client_secret", "seg-1"}};
    lpx::LP_CANAL().ligado = true;
  }
  std::size_t tokens() { return falso.pedidos_de("/oauth2/token").size(); }
  std::size_t replays() { return falso.pedidos_de("/v2/controls/replay").size(); }
};

TEST_F(LivePixRepetir, SoComOCanalLigadoESemBloqueio) {
  lpx::LP_CANAL().ligado = false;
  EXPECT_FALSE(lpx::livepix_repetir());
  lpx::LP_CANAL().ligado = true;
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.bloqueio = "bloqueado"; });
  EXPECT_FALSE(lpx::livepix_repetir());
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.bloqueio.reset(); });
  lpx::FONTES_LP().state_do_painel = [] { return static_cast<principal::State*>(nullptr); };
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_TRUE(falso.pedidos().empty());
}

TEST_F(LivePixRepetir, PedeOTokenDeControleEReusa) {
  EXPECT_TRUE(lpx::livepix_repetir());
  ASSERT_EQ(tokens(), 1u);
  EXPECT_EQ(falso.pedidos_de("/oauth2/token")[0].corpo,
            "grant_type=client_credentials&client_id=id-1&client_secret=seg-1&scope=controls");
  const auto r = falso.pedidos_de("/v2/controls/replay");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].metodo, "POST");
  EXPECT_EQ(r[0].cabecalhos.at("authorization"), "Bearer tok-livepix-1");
  EXPECT_EQ(lpx::LP_CANAL().replay_ate.load(), relogio->monotonico() + 20);
  // The login's own token is never touched.
  EXPECT_FALSE(dados().token);
  relogio->avancar(3539);
  EXPECT_TRUE(lpx::livepix_repetir());
  EXPECT_EQ(tokens(), 1u);
  relogio->avancar(2);
  EXPECT_TRUE(lpx::livepix_repetir());
  EXPECT_EQ(tokens(), 2u);
  // The computer's clock set forward or back an hour meanwhile: the token's hour still follows
  // time as it passes (a good token is not asked again, an expired one not kept).
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    const std::size_t antes = tokens();
    lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.tok_ctrl.reset(); });
    EXPECT_TRUE(lpx::livepix_repetir());
    relogio->acertar_parede(passo);
    relogio->avancar(10);
    EXPECT_TRUE(lpx::livepix_repetir());
    EXPECT_EQ(tokens(), antes + 1);
    relogio->avancar(3531);
    EXPECT_TRUE(lpx::livepix_repetir());
    EXPECT_EQ(tokens(), antes + 2);
  }
}

// The computer's clock set forward or back an hour after a replay was asked: the alert LivePix
// sends back within the 20 s is still the replay, and a real one after them is not.
TEST_F(LivePixRepetir, JanelaDoReplayAtravessaUmAcertoDoRelogio) {
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    eventos.clear();
    ASSERT_TRUE(lpx::livepix_repetir());
    relogio->acertar_parede(passo);
    relogio->avancar(10);
    alerta(dois("oi"));
    ASSERT_TRUE(lpx::livepix_repetir());
    relogio->acertar_parede(passo);
    relogio->avancar(21);
    alerta(dois("oi"));
    ASSERT_EQ(eventos.size(), 2u);
    EXPECT_TRUE(eventos[0].second["alerta"]["teste"]);
    EXPECT_FALSE(eventos[1].second["alerta"]["teste"]);
  }
}

TEST_F(LivePixRepetir, RecusasDoLivePix) {
  // The application lacks "controls": warned once, and not asked again until a save.
  falso.mudar([](pares::LivePixFalso& f) { f.token_status = 400; });
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_EQ(tokens(), 1u);
  EXPECT_EQ(replays(), 0u);
  EXPECT_EQ(dados().logs.back()["m"],
            "O LivePix não deixou repetir o alerta (falta a permissão \"controls\" na sua aplicação do LivePix).");
  EXPECT_EQ(dados().logs.back()["nivel"], "aviso");
  lpx::livepix_salvar(Json{{"scope", "payments:read"}});
  falso.mudar([](pares::LivePixFalso& f) { f.token_status = 200; });
  // A replay answered 500 keeps the token; one answered 401 forgets it.
  falso.mudar([](pares::LivePixFalso& f) { f.replay_status = 500; });
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_EQ(lpx::LP_CANAL().replay_ate.load(), 0.0);
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_EQ(tokens(), 2u);
  falso.mudar([](pares::LivePixFalso& f) { f.replay_status = 401; });
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_EQ(tokens(), 3u);
  // No connection: the diary line, the window closed.
  for (auto& [h, porta] : lpx::FONTES_LP().rede.portas) porta = pares::porta_livre();
  EXPECT_FALSE(lpx::livepix_repetir());
  EXPECT_EQ(lpx::LP_CANAL().replay_ate.load(), 0.0);
  ASSERT_FALSE(arquivo.empty());
  EXPECT_EQ(arquivo.back().rfind("LivePix (repetir alerta): LivePixErro: sem conexão com o LivePix (", 0), 0u)
      << arquivo.back();
}

}  // namespace
