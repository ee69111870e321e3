#include "principal/livepix/canal_livepix.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/principal/apoio/apoio_livepix.hpp"
#include "apoio/wine.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

const double T0 = 1'700'000'000.0;

// One message through the handler: (what it sends back, the alerts it starts).
struct SaidaCanal {
  std::vector<Json> enviar;
  std::vector<Json> alertas;
};
SaidaCanal tratar(lpx::TratadorCanalLivePix& t, const std::string& bytes, double agora = T0, double replay_desde = 0) {
  std::vector<std::string> e;
  SaidaCanal s;
  t.tratar(bytes, agora, agora, e, s.alertas, replay_desde);
  for (const auto& x : e) s.enviar.push_back(Json::parse(x));
  return s;
}
Json envelope(const char* ev, const Json& pl, double agora = T0) {
  return Json{{"message", {{"type", 1}, {"event", ev}, {"payload", pl}, {"time", static_cast<long long>(agora)}}}};
}
std::string entrega(const Json& id, const Json& alerta) {
  Json m{{"message", {{"type", 2}, {"event", "notification:show"}, {"payload", alerta}}}};
  if (!id.is_null()) m["id"] = id;
  return m.dump();
}

TEST(LivePixCanalMensagens, PingsEntregasERepetidos) {
  lpx::TratadorCanalLivePix t;
  EXPECT_EQ(lpx::lp_envelope("auth", "tok", T0 + 0.9), R"({"message":{"type":1,"event":"auth","payload":"tok","time":1700000000}})");
  // A ping is answered with its payload, null when it had none; a ping never confirms.
  EXPECT_EQ(tratar(t, R"({"message":{"event":"ping"}})").enviar, std::vector<Json>{envelope("pong", nullptr)});
  EXPECT_EQ(tratar(t, R"({"id":"d0","message":{"event":"ping","type":2,"payload":{"n":1}}})").enviar,
            std::vector<Json>{envelope("pong", {{"n", 1}})});
  EXPECT_FALSE(t.visto("d0"));
  // A delivery is confirmed every time and handled once.
  const Json alerta{{"alertId", "a1"}};
  SaidaCanal s = tratar(t, entrega("d1", alerta));
  EXPECT_EQ(s.enviar, std::vector<Json>{envelope("confirmation", "d1")});
  EXPECT_EQ(s.alertas, std::vector<Json>{alerta});
  s = tratar(t, entrega("d1", alerta));
  EXPECT_EQ(s.enviar, std::vector<Json>{envelope("confirmation", "d1")});
  EXPECT_TRUE(s.alertas.empty());
  // Type 1, or 2 written as text: neither confirmed nor handled. No id: handled, not confirmed.
  for (const char* m : {R"({"id":"d2","message":{"type":1,"event":"notification:show"}})",
                        R"({"id":"d3","message":{"type":"2","event":"notification:show"}})"}) {
    s = tratar(t, m);
    EXPECT_TRUE(s.enviar.empty() && s.alertas.empty()) << m;
  }
  const std::size_t antes = t.vistos();
  s = tratar(t, entrega(nullptr, {{"alertId", "a2"}}));
  EXPECT_TRUE(s.enviar.empty());
  EXPECT_EQ(s.alertas.size(), 1u);
  EXPECT_EQ(t.vistos(), antes);
  // A delivery id that is not text counts as absent.
  EXPECT_TRUE(tratar(t, entrega(7, {{"alertId", "a3"}})).enviar.empty());
}

TEST(LivePixCanalMensagens, MesmoAlertaSoDepoisDe120Segundos) {
  lpx::TratadorCanalLivePix t;
  EXPECT_EQ(tratar(t, entrega("e1", {{"alertId", "x"}}), T0).alertas.size(), 1u);
  // The second subscription's copy, another delivery id: one alert.
  EXPECT_TRUE(tratar(t, entrega("e2", {{"alertId", "x"}}), T0 + 1).alertas.empty());
  EXPECT_TRUE(tratar(t, entrega("e3", {{"alertId", "x"}}), T0 + 120).alertas.empty());
  EXPECT_EQ(tratar(t, entrega("e4", {{"alertId", "x"}}), T0 + 121).alertas.size(), 1u);
  // Without alertId every alert is new.
  EXPECT_EQ(tratar(t, entrega("e5", Json::object()), T0 + 122).alertas.size(), 1u);
  EXPECT_EQ(tratar(t, entrega("e6", Json::object()), T0 + 122).alertas.size(), 1u);
}

TEST(LivePixCanalMensagens, AlertaRepetidoPedidoPeloProgramaApareceUmaVez) {
  lpx::TratadorCanalLivePix t;
  ASSERT_EQ(tratar(t, entrega("r1", {{"alertId", "y"}}), T0).alertas.size(), 1u);
  // The replay window opened at T0 + 10: LivePix sends the same alert id again, over both
  // subscriptions; it is shown once.
  EXPECT_EQ(tratar(t, entrega("r2", {{"alertId", "y"}}), T0 + 11, T0 + 10).alertas.size(), 1u);
  EXPECT_TRUE(tratar(t, entrega("r3", {{"alertId", "y"}}), T0 + 11.5, T0 + 10).alertas.empty());
  // Without the window the same id stays a duplicate.
  EXPECT_TRUE(tratar(t, entrega("r4", {{"alertId", "y"}}), T0 + 12).alertas.empty());
}

TEST(LivePixCanalMensagens, QuadroRuimPuladoEFormaErradaDerruba) {
  lpx::TratadorCanalLivePix t;
  for (const std::string& m : {std::string("\xff\xfe{}"), std::string("não é json"), std::string("{\"a\":"),
                               std::string(40, '[') + std::string(40, ']')}) {
    SaidaCanal s;
    EXPECT_NO_THROW(s = tratar(t, m)) << m;
    EXPECT_TRUE(s.enviar.empty() && s.alertas.empty());
  }
  for (const char* m : {"[1,2]", "\"texto\"", R"({"message":[1]})",
                        R"({"id":"f1","message":{"type":2,"event":"notification:show","payload":"x"}})"})
    EXPECT_THROW(tratar(t, m), std::exception) << m;
}

TEST(LivePixCanalMensagens, VistosCortadosPelosMaisVelhos) {
  lpx::TratadorCanalLivePix t;
  for (int i = 0; i < 500; ++i) tratar(t, entrega("v" + std::to_string(i), Json::object()), T0 + (i < 250 ? 0 : i));
  EXPECT_EQ(t.vistos(), 500u);
  tratar(t, entrega("ultimo", Json::object()), T0 + 1000);
  EXPECT_EQ(t.vistos(), 251u);
  EXPECT_FALSE(t.visto("v249"));
  EXPECT_TRUE(t.visto("v250"));
  EXPECT_TRUE(t.visto("ultimo"));
}

TEST(LivePixCanalMensagens, WidgetDoLink) {
  const std::pair<std::string, std::string> casos[] = {
      {"https://widget.livepix.gg/embed/abcd-1234", "abcd-1234"},
      {"https://widget.livepix.gg/embed/abc1234", ""},
      {"https://widget.livepix.gg/embed/" + std::string(100, 'a'), std::string(80, 'a')},
      {"https://widget.livepix.gg/embed/abcdefgh?v=2&x=1", "abcdefgh"},
      {"https://widget.livepix.gg/embed/abcdefgh/extra", "abcdefgh"},
      {"https://WIDGET.livepix.gg/embed/abcdefgh", ""},
      {"https://widget.livepix.gg/alerts/abcdefgh", ""},
      {"http://widget.livepix.gg/embed/abcdefgh", ""},
  };
  for (const auto& [link, id] : casos) EXPECT_EQ(lpx::lp_widget_do_link(link), id) << link;
}

// The task against the fake LivePix over TLS.
class LivePixCanal : public teste_lp::AmbienteLivePix {
 protected:
  pares::LivePixFalso falso{teste_lp::certificados()};
  nucleo::Tarefa tarefa;
  const std::string link = "https://widget.livepix.gg/embed/widget-abc-123";
  void SetUp() override {
    AmbienteLivePix::SetUp();
    usar_falso(falso);
    cofre = {{"lp_voz", link}};
    lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.estado = "ok"; });
  }
  void iniciar() {
    laco.postar([this] { tarefa = nucleo::spawn(lpx::vigia_livepix_canal(*state), &tarefas); });
    laco.rodar_pendentes();
  }
  // Frames the client sent, as JSON.
  std::vector<Json> recebidos() {
    std::vector<Json> r;
    for (const auto& q : falso.quadros()) r.push_back(Json::parse(q));
    return r;
  }
  bool quadros(std::size_t n) { return ate([&] { return falso.quadros().size() >= n; }); }
};

TEST_F(LivePixCanal, AssinaRespondeEConfirma) {
  iniciar();
  ASSERT_TRUE(quadros(3));
  const auto r = recebidos();
  EXPECT_EQ(r[0], envelope("auth", "canal-tok-1", relogio->parede()));
  EXPECT_EQ(r[1], envelope("subscribe", "widget:widget-abc-123", relogio->parede()));
  EXPECT_EQ(r[2], envelope("subscribe", "user:widgets:notification:dono-0123456789", relogio->parede()));
  EXPECT_EQ(falso.quadros_binarios(), std::vector<bool>(3, true));
  ASSERT_EQ(falso.aberturas().size(), 1u);
  EXPECT_EQ(falso.aberturas()[0].origem, "https://widget.livepix.gg");
  EXPECT_EQ(falso.aberturas()[0].alvo, "/ws");
  const auto pedidos = falso.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].alvo, "/pubsub/widget/widget-abc-123");
  EXPECT_EQ(pedidos[0].cabecalhos.at("origin"), "https://widget.livepix.gg");
  EXPECT_EQ(pedidos[0].cabecalhos.at("user-agent"), "Mozilla/5.0");
  EXPECT_EQ(pedidos[1].alvo, "/widgets/widget-abc-123");
  EXPECT_TRUE(lpx::LP_CANAL().ligado.load());
  // A ping without payload, then one delivery twice: pong null, two confirmations, one alert.
  falso.enviar_ping(nullptr);
  ASSERT_TRUE(quadros(4));
  EXPECT_EQ(recebidos()[3], envelope("pong", nullptr, relogio->parede()));
  const Json alerta = Json::parse(R"({"alertId":"al-1","data":{"data":{"author":"Ana","amount":{"value":5}}}})");
  falso.enviar_alerta(alerta, "ent-1");
  falso.enviar_alerta(alerta, "ent-1");
  ASSERT_TRUE(quadros(6));
  EXPECT_EQ(recebidos()[4], envelope("confirmation", "ent-1", relogio->parede()));
  EXPECT_EQ(recebidos()[5], envelope("confirmation", "ent-1", relogio->parede()));
  ASSERT_TRUE(ate([&] { return eventos.size() == 1; }));
  girar(10);
  EXPECT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].first, "livepix_widget");
  EXPECT_EQ(eventos[0].second["alerta"]["nome"], "Ana");
}

// The computer's clock set forward or back an hour: an alert id is still held 120 s of time
// passed (forward, the second subscription's copy would show twice; back, the same alert shown
// again later would be dropped for an hour).
TEST_F(LivePixCanal, MesmoAlertaAtravessaUmAcertoDoRelogio) {
  iniciar();
  ASSERT_TRUE(quadros(3));
  auto de = [](const std::string& quem, const std::string& id) {
    return Json{{"alertId", id}, {"data", {{"data", {{"author", quem}, {"amount", {{"value", 5}}}}}}}};
  };
  auto vezes = [&](const std::string& quem) {
    return std::count_if(eventos.begin(), eventos.end(),
                         [&](const auto& e) { return e.second["alerta"]["nome"] == quem; });
  };
  int n = 0;
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    const std::string id = "al-" + std::to_string(++n), quem = "Bia" + std::to_string(n);
    falso.enviar_alerta(de(quem, id), id + "-a");
    ASSERT_TRUE(ate([&] { return vezes(quem) == 1; }));
    relogio->acertar_parede(passo);
    avancar(1.0);
    const std::size_t antes = falso.quadros().size();
    falso.enviar_alerta(de(quem, id), id + "-b");
    ASSERT_TRUE(quadros(antes + 1));
    avancar(121.0, 5.0);
    falso.enviar_alerta(de(quem, id), id + "-c");
    // A new alert after it: once it shows, the ones before it were handled.
    falso.enviar_alerta(de("Marca" + std::to_string(n), "marca-" + id), "marca-" + id);
    ASSERT_TRUE(ate([&] { return vezes("Marca" + std::to_string(n)) == 1; }));
    EXPECT_EQ(vezes(quem), 2);
  }
}

TEST_F(LivePixCanal, ServidorFechaPausa30Segundos) {
  falso.mudar([](pares::LivePixFalso& f) { f.dono = "abcde"; });  // 5 characters: no owner
  iniciar();
  ASSERT_TRUE(quadros(2));
  girar(20);
  EXPECT_EQ(falso.quadros().size(), 2u);
  falso.fechar_ws();
  ASSERT_TRUE(ate([&] { return !lpx::LP_CANAL().ligado.load(); }));
  EXPECT_FALSE(lpx::LP_CANAL().erro.copia().empty());
  ASSERT_FALSE(arquivo.empty());
  EXPECT_EQ(arquivo.back().rfind("LivePix (canal do widget): ", 0), 0u) << arquivo.back();
  avancar(29.5);
  EXPECT_EQ(falso.conexoes_ws(), 1);
  avancar(0.5);
  ASSERT_TRUE(ate([&] { return falso.conexoes_ws() == 2 && lpx::LP_CANAL().ligado.load(); }));
  EXPECT_TRUE(lpx::LP_CANAL().erro.copia().empty());
}

TEST_F(LivePixCanal, SoConectaComOLivePixOkEAcompanhaOLink) {
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.estado = "erro"; });
  iniciar();
  avancar(10.0);
  girar(20);
  EXPECT_EQ(falso.conexoes_ws(), 0);
  EXPECT_FALSE(lpx::LP_CANAL().ligado.load());
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) { d.estado = "ok"; });
  avancar(5.0);
  ASSERT_TRUE(ate([&] { return falso.conexoes_ws() == 1 && lpx::LP_CANAL().ligado.load(); }));
  // Another link: closed within 5 s, the new widget subscribed at once.
  cofre = {{"lp_voz", "https://widget.livepix.gg/embed/outro-widget-9"}};
  avancar(5.0);
  ASSERT_TRUE(ate([&] { return falso.conexoes_ws() == 2; }));
  ASSERT_TRUE(ate([&] {
    for (const auto& q : falso.quadros())
      if (q.find("widget:outro-widget-9") != std::string::npos) return true;
    return false;
  }));
  // No link: the channel is off.
  cofre = Json::object();
  avancar(5.0);
  ASSERT_TRUE(ate([&] { return !lpx::LP_CANAL().ligado.load(); }));
}

}  // namespace
