// The platform-events module: switched-on platforms, connection data, the source state, the event
// list with gift merges, viewer counts, extras, the reader against the fake Streamer.bot, and the
// shared record under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "apoio/espera.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_versao.hpp"
#include "modulos/eventos_plat/eventos_plat.hpp"
#include "nucleo/relogio.hpp"
#include "pares/streamerbot_falso.hpp"

namespace {

namespace ep = modulos::eventos_plat;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The chat is switched on with just these platforms; events of a platform left out are dropped on
// arrival unless they carry `teste`.
json com_chat(std::vector<std::string> plats) {
  return json{{"chat", {{"ligado", true}, {"plataformas", plats}}}};
}

// A platform-event record as the Streamer.bot reader makes it.
json ev(std::string p, std::string sub, std::string n, long long qtd = 0, bool resumo = false, std::string para = "",
        bool teste = false) {
  // `anon` follows from an empty `n`, so an anonymous gifter is made by passing "". `tipo` is
  // fixed at "sub", which is why every record built here counts under "sub" in `contagem`.
  return json{{"p", p},           {"tipo", "sub"}, {"sub", sub},       {"n", n},   {"anon", n.empty()},
              {"tier", ""},       {"meses", 0},    {"qtd", qtd},       {"para", para}, {"resumo", resumo},
              {"teste", teste}};
}
// One gift to one person: `qtd` 1 and `resumo` false. Several of these from one gifter add up,
// while a `total` carries the whole number with `resumo` true and no recipient, and replaces the
// sum.
json presente(std::string p, std::string n, std::string para = "x") { return ev(p, "presenteou", n, 1, false, para); }
json total(std::string p, std::string n, long long qtd) { return ev(p, "presenteou", n, qtd, true); }

// The frame as `_ao_streamerbot` takes it, so the tests can feed platform events straight into the
// module without a socket.
json quadro(const std::string& fonte, const std::string& tipo, const json& dados) {
  return json{{"event", {{"source", fonte}, {"type", tipo}}}, {"data", dados}};
}

// Member order matters: the clock exists before `troca` puts it in place, and `m` comes last so
// the module is destroyed before the context it was built on and before the lists the callbacks
// write to.
struct Eventos : ::testing::Test {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  teste::ContextoTeste t{com_chat({"twitch", "kick"})};
  std::mutex m_;
  std::vector<json> emitidos, no_chat;
  std::unique_ptr<ep::Modulo> m;

  void SetUp() override {
    // `emitidos` gets an entry once, when it is new, while `no_chat` gets it again after each
    // merge. Both callbacks run on whichever thread feeds the module, hence the lock.
    t.ctx->escutar("evento_plataforma", [this](const json& d) {
      std::lock_guard g(m_);
      emitidos.push_back(d["evento"]);
    });
    t.ctx->servicos.por<ep::ServicoChatEvento>("chat_evento", [this](const json& e) -> std::optional<json> {
      std::lock_guard g(m_);
      no_chat.push_back(e);
      return e;
    });
    m = std::make_unique<ep::Modulo>(*t.ctx);
  }
  // The clock moves before the event goes in, so `depois` is the gap since the last time the clock
  // moved, not since the gifter's first gift. An empty result means the event was dropped.
  std::optional<json> add(const json& e, double depois = 0) {
    relogio->avancar(depois);
    return m->adicionar(e);
  }
};

TEST(EventosPlat, AssinaturasSao22NaOrdem) {
  const auto a = ep::_assinaturas();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].first, "Twitch");
  EXPECT_EQ(a[0].second, (std::vector<std::string>{"Follow", "Sub", "ReSub", "GiftSub", "GiftBomb", "ViewerCountUpdate",
                                                   "Cheer", "Raid"}));
  EXPECT_EQ(a[1].second, (std::vector<std::string>{"NewSubscriber", "NewSponsor", "MemberMileStone", "MembershipGift",
                                                   "StatisticsUpdated", "SuperChat", "SuperSticker"}));
  EXPECT_EQ(a[2].second.back(), "KicksGifted");
  // 8 for Twitch, 7 for YouTube and so 7 for Kick. The reader test waits for this same number of
  // Subscribe requests, so a change to the list has to change both.
  EXPECT_EQ(a[0].second.size() + a[1].second.size() + a[2].second.size(), 22u);
}

TEST(EventosPlat, PlataformasLigadasEConexao) {
  // Without a value in `servico` the chat's service is not registered and the platforms come from
  // the configuration.
  struct Caso {
    json cfg;
    std::optional<std::vector<std::string>> servico;
    std::vector<std::string> esperado;
  };
  // The service's list is used even with an empty configuration, and "tiktok" is filtered out of
  // either source. Configured names are trimmed and lowercased (" Twitch" becomes "twitch") and
  // the 5 is skipped. A missing `ligado`, or a plain string where the list belongs, leaves no
  // platform on.
  const std::vector<Caso> casos = {
      {json::object(), std::vector<std::string>{"tiktok"}, {}},
      {json::object(), std::vector<std::string>{"tiktok", "twitch", "kick"}, {"twitch", "kick"}},
      {json{{"chat", {{"ligado", true}, {"plataformas", {" Twitch", "KICK", "tiktok", 5}}}}}, std::nullopt, {"twitch", "kick"}},
      {json{{"chat", {{"plataformas", {"twitch"}}}}}, std::nullopt, {}},
      {json{{"chat", {{"ligado", true}, {"plataformas", "twitch"}}}}, std::nullopt, {}},
  };
  for (const auto& c : casos) {
    teste::ContextoTeste t(c.cfg);
    if (c.servico) {
      auto lista = *c.servico;
      t.ctx->servicos.por<ep::ServicoChatPlataformas>("chat_plataformas", [lista] { return lista; });
    }
    ep::Modulo m(*t.ctx);
    EXPECT_EQ(m._plataformas(), c.esperado) << c.cfg.dump();
    // The module writes this line while it is being constructed, so the service has to be
    // registered before `m` is made.
    EXPECT_EQ(t.console_().back(), c.esperado.empty()
                                       ? "Eventos das plataformas: parado (ligue Twitch, YouTube ou Kick na engrenagem do Chat)"
                                       : "Eventos das plataformas: LIGADO");
  }
  // A port given as text is accepted when it is a number ("9000" gives 9000); text that is not,
  // zero and null fall back to 8080. "localhost" becomes the numeric address, and an absent
  // password reads as empty.
  for (const auto& [porta, esperada] : std::vector<std::pair<json, int>>{{"abc", 8080}, {0, 8080}, {"9000", 9000}, {nullptr, 8080}}) {
    teste::ContextoTeste t(json{{"streamerbot", {{"host", "localhost"}, {"porta", porta}}}});
    ep::Modulo m(*t.ctx);
    const auto cx = m._conexao_streamerbot();
    EXPECT_EQ(cx.host, "127.0.0.1");
    EXPECT_EQ(cx.porta, esperada);
    EXPECT_EQ(cx.senha, "");
  }
}

TEST_F(Eventos, EstadoDaFonte) {
  EXPECT_EQ(m->fonte(), (json{{"estado", "desligado"}, {"msg", ""}, {"desde", 0.0}}));
  // Setting the state it already has is not a change, so `desde` stays at 0.0.
  m->_estado_fonte("desligado", "");
  EXPECT_EQ(m->fonte()["desde"], 0.0);
  m->_estado_fonte("conectando", "");
  const double desde = m->fonte()["desde"];
  relogio->avancar(5);
  m->_estado_fonte("conectando", "");
  // `desde` marks when the state began: repeating "conectando" 5 s later must not restart it.
  EXPECT_EQ(m->fonte()["desde"], desde);
  // The extra fields are merged into the source's record and last only as long as this state: the
  // move to "erro" below removes `inscritos`.
  m->_estado_fonte("ok", "", {{"inscritos", {"Twitch.Follow", "Kick.Follow"}}, {"falhas", json::object()}});
  EXPECT_EQ(m->fonte()["inscritos"], json::array({"Twitch.Follow", "Kick.Follow"}));
  EXPECT_EQ(t.console_().back(), "Eventos das plataformas: lendo do Streamer.bot (Twitch.Follow, Kick.Follow)");
  m->_estado_fonte("erro", "caiu tudo");
  // The repeated failure must not add a second diary line.
  m->_estado_fonte("erro", "caiu tudo");
  EXPECT_EQ(t.textos("EVENTOS"), std::vector<std::string>{"streamerbot: caiu tudo"});
  EXPECT_TRUE(t.linhas("EVENTOS")[0].problema);
  EXPECT_FALSE(m->fonte().contains("inscritos"));
}

TEST_F(Eventos, PresentesDoMesmoDoadorViramUmaLinha) {
  auto e1 = add(presente("twitch", "ana", "bia"));
  ASSERT_TRUE(e1);
  EXPECT_EQ((*e1)["id"], "p1");
  EXPECT_EQ((*e1)["para"], "bia");
  // The second gift joins p1: 1 + 1 = 2. With two recipients no single name is right, so `para` is
  // emptied, and `v` goes up so that the chat can tell the new version of the same line.
  auto e2 = add(presente("twitch", "ana", "caio"), 10);
  EXPECT_EQ((*e2)["id"], "p1");
  EXPECT_EQ((*e2)["qtd"], 2);
  EXPECT_EQ((*e2)["para"], "");
  EXPECT_EQ((*e2)["v"], 1);
  // The total replaces the sum, giving 10 and not 12. It comes 24 s after the first gift but 14 s
  // after the last merge, so the window runs from the latest merge.
  auto e3 = add(total("twitch", "ana", 10), 14);
  EXPECT_EQ((*e3)["qtd"], 10);
  EXPECT_EQ((*e3)["resumo"], true);
  EXPECT_EQ((*e3)["v"], 2);
  EXPECT_FALSE(add(presente("twitch", "ana"), 1)) << "the total already counts it";
  EXPECT_EQ(emitidos.size(), 1u);
  ASSERT_EQ(no_chat.size(), 3u);
  // The same key in all three versions is what ties them to one chat line.
  for (const auto& c : no_chat) EXPECT_EQ(c["k"], "ep-p1");
  EXPECT_EQ(no_chat[2]["qtd"], 10);
  const json st = *m->estado();
  EXPECT_EQ(st["total"], 1);
  // Three events went in, but merged gifts count as one "sub".
  EXPECT_EQ(st["contagem"], (json{{"seguir", 0}, {"sub", 1}}));
  EXPECT_EQ(st["eventos"][0]["qtd"], 10);
  EXPECT_EQ(emitidos[0]["qtd"], 1) << "listeners got a copy of the entry as it was";
}

TEST_F(Eventos, JanelaDePresentesTabela) {
  // Dropped singles do not extend the window; 15.0 s stays inside it, 16 s does not.
  add(total("twitch", "ana", 5));
  EXPECT_FALSE(add(presente("twitch", "ana"), 5));
  EXPECT_FALSE(add(presente("twitch", "ana"), 9));
  // 5 + 9 + 2 = 16 s after the total, so this gift opens p2. Had the two dropped gifts renewed the
  // window, the gap would be 2 s and this one would be dropped too.
  auto novo = add(presente("twitch", "ana"), 2);
  EXPECT_EQ((*novo)["id"], "p2");
  EXPECT_EQ((*novo)["qtd"], 1);
  auto beira = add(presente("twitch", "ana"), 15.0);
  EXPECT_EQ((*beira)["id"], "p2") << "exactly 15.0 s still merges";
  auto longe = add(presente("twitch", "ana"), 16);
  EXPECT_EQ((*longe)["id"], "p3");
  // Anonymous gifters of one platform share a key; one name on two platforms does not.
  EXPECT_EQ((*add(presente("kick", ""), 100))["id"], "p4");
  EXPECT_EQ((*add(presente("kick", ""), 1))["id"], "p4");
  // No time passes between these two, so only the platform in the key keeps them apart.
  EXPECT_EQ((*add(presente("twitch", "zé")))["id"], "p5");
  EXPECT_EQ((*add(presente("kick", "zé")))["id"], "p6");
  // Two totals of one gifter: two entries; a later single is dropped against the second.
  EXPECT_EQ((*add(total("kick", "rui", 3), 100))["id"], "p7");
  EXPECT_EQ((*add(total("kick", "rui", 4), 1))["id"], "p8");
  EXPECT_FALSE(add(presente("kick", "rui"), 1));
  // The dropped gift left the newest entry at 4, neither raised to 5 nor reset to 1.
  EXPECT_EQ((*m->estado())["eventos"][0]["qtd"], 4);
  // The 15 s follow time as it passes, whatever the computer's clock is set to meanwhile.
  struct Caso {
    double relogio, depois;
    bool junta;
  };
  // A window measured on the wall clock would fail both ways: set an hour forward, a gap of 10 s
  // would look too long to merge; set an hour back, 16 s would look like no time at all.
  for (const Caso c : {Caso{3600.0, 10.0, true}, Caso{-3600.0, 16.0, false}}) {
    SCOPED_TRACE(c.relogio);
    const std::string n = "relogio" + std::to_string(c.relogio);
    const json id = (*add(presente("twitch", n), 100))["id"];
    relogio->acertar_parede(c.relogio);
    EXPECT_EQ((*add(presente("twitch", n), c.depois))["id"] == id, c.junta);
  }
}

TEST_F(Eventos, PlataformaDesligadaSoPassaTesteELista) {
  json yt = ev("youtube", "novo", "ana");
  EXPECT_FALSE(add(yt));
  // A test event passes although YouTube is off, and it takes id p1 and reaches the listeners like
  // a real one.
  yt["teste"] = true;
  EXPECT_TRUE(add(yt));
  EXPECT_EQ(emitidos.size(), 1u);
  for (int i = 0; i < 120; ++i) add(ev("twitch", "novo", "n" + std::to_string(i)));
  const json st = *m->estado();
  // 1 test event + 120 follow-ups = 121. The panel gets only the newest 40, newest first, so the
  // last is p121 - 39 = p82, while `total` still counts them all.
  EXPECT_EQ(st["total"], 121);
  ASSERT_EQ(st["eventos"].size(), 40u);
  EXPECT_EQ(st["eventos"][0]["id"], "p121");
  EXPECT_EQ(st["eventos"][39]["id"], "p82");
  std::vector<std::string> chaves;
  for (auto it = st.begin(); it != st.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"ativo", "plataformas", "fonte", "total", "contagem", "eventos"}));
}

TEST_F(Eventos, VersaoDoEstadoAcompanhaCadaMudanca) {
  // The steps run in order on one module and lean on each other: the single gift is dropped only
  // because the total came 1 s before. The first flag marks the steps that change what `estado()`
  // returns; a viewer count does not, since that state has no viewer field.
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"um evento novo", [&] { add(ev("twitch", "novo", "ana")); }, true, false},
      {"um evento de plataforma desligada", [&] { add(ev("youtube", "novo", "bia")); }, false, true},
      {"um presente", [&] { add(presente("kick", "caio")); }, true, false},
      {"outro presente do mesmo doador", [&] { add(presente("kick", "caio"), 1); }, true, false},
      {"o total do doador", [&] { add(total("kick", "caio", 5), 1); }, true, false},
      {"um presente que o total já conta", [&] { add(presente("kick", "caio"), 1); }, false, true},
      {"a fonte conecta", [&] { m->_estado_fonte("conectando", ""); }, true, false},
      {"a fonte no mesmo estado", [&] { m->_estado_fonte("conectando", ""); }, false, true},
      {"a fonte falha", [&] { m->_estado_fonte("erro", "caiu"); }, true, false},
      {"uma contagem de espectadores", [&] { m->_ao_streamerbot(quadro("Twitch", "ViewerCountUpdate", {{"viewerCount", 9}})); },
       false, true},
      {"uma plataforma desligada no chat", [&] { t.store.alterar([](json& c) { c["chat"]["plataformas"] = {"twitch"}; }); },
       true, false},
      {"outra configuração muda", [&] { t.store.alterar([](json& c) { c["outra"] = 1; }); }, false, true},
      {"o chat desligado", [&] { t.store.alterar([](json& c) { c["chat"]["ligado"] = false; }); }, true, false},
  });

  // Platforms that changed between the version and the state built after it, and changed back
  // before the next version, still move it: the panel holds the text of the changed state.
  const auto v = m->versao_estado();
  t.store.alterar([](json& c) { c["chat"]["ligado"] = true; });
  // Building the state here is the step that counts: a version that only compared the platforms at
  // the two `versao_estado()` calls would find the chat off both times and stay at `v`.
  EXPECT_EQ((*m->estado())["ativo"], true);
  t.store.alterar([](json& c) { c["chat"]["ligado"] = false; });
  EXPECT_NE(m->versao_estado(), v);
}

TEST_F(Eventos, EspectadoresEExtras) {
  EXPECT_EQ(m->espectadores(), json::object());
  m->_ao_streamerbot(quadro("Twitch", "ViewerCountUpdate", {{"viewerCount", 120}}));
  // Zero viewers is a real count and must be reported, unlike a platform with no count.
  m->_ao_streamerbot(quadro("Kick", "ViewerCountUpdate", {{"viewerCount", 0}}));
  m->_ao_streamerbot(quadro("YouTube", "StatisticsUpdated", {{"concurrentViewers", 9}}));  // switched off
  relogio->avancar(240);
  // At exactly 240 s the counts still hold; the 0.25 s added below expires them. `ordered_json`
  // compares key order too, so kick must come before twitch although Twitch's count arrived first.
  EXPECT_EQ(m->espectadores(), (json{{"kick", 0}, {"twitch", 120}}));
  const auto* servico = t.ctx->servicos.achar<ep::ServicoEspectadores>("espectadores_plat");
  ASSERT_NE(servico, nullptr);
  EXPECT_EQ((*servico)(), (json{{"kick", 0}, {"twitch", 120}}));
  relogio->avancar(0.25);
  EXPECT_EQ(m->espectadores(), json::object());
  // The 240 s follow time as it passes, whatever the computer's clock is set to meanwhile.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    // A fresh count for each clock change: kept at 200 s, gone at 241 s. By the wall clock, the
    // forward step would drop it at once and the backward one would keep it far too long.
    m->_ao_streamerbot(quadro("Twitch", "ViewerCountUpdate", {{"viewerCount", 7}}));
    relogio->acertar_parede(passo);
    relogio->avancar(200);
    EXPECT_EQ(m->espectadores(), (json{{"twitch", 7}}));
    relogio->avancar(41);
    EXPECT_EQ(m->espectadores(), json::object());
  }

  // Extras reach the floating chat only.
  m->_ao_streamerbot(quadro("Twitch", "Cheer", {{"user", {{"name", "ana"}}}, {"bits", 100}, {"message", "oi"}}));
  m->_ao_streamerbot(quadro("YouTube", "SuperChat", {{"user", {{"name", "bia"}}}, {"amount", "R$ 5"}}));  // off
  ASSERT_EQ(no_chat.size(), 1u);
  EXPECT_EQ(no_chat[0]["tipo"], "bits");
  EXPECT_EQ((*m->estado())["total"], 0);
  EXPECT_TRUE(emitidos.empty());
  // A follow frame goes the whole way.
  m->_ao_streamerbot(quadro("Twitch", "Follow", {{"user", {{"name", "caio"}}}}));
  ASSERT_EQ(emitidos.size(), 1u);
  EXPECT_EQ(emitidos[0]["tipo"], "seguir");
  // The follow gets p1, so the cheer before it used up no id.
  EXPECT_EQ(no_chat.back()["k"], "ep-p1");
}

TEST_F(Eventos, CampoCompartilhadoEntreThreads) {
  std::atomic<bool> fim{false};
  std::vector<std::thread> ts;
  ts.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      // Seven names in rotation, and the manual clock never moves, so each name's later gifts fall
      // inside the window and merge. That is why the total at the end is 7 and not 300.
      m->adicionar(presente("twitch", "g" + std::to_string(i % 7)));
      m->_ao_streamerbot(quadro("Twitch", "ViewerCountUpdate", {{"viewerCount", i}}));
    }
    // Set only after the last write; the other threads loop until they see it, so reads and state
    // changes overlap the whole run of writes.
    fim = true;
  });
  ts.emplace_back([&] {
    for (int i = 0; !fim; ++i) m->_estado_fonte(i % 2 ? "ok" : "conectando", "");
  });
  for (int k = 0; k < 2; ++k)
    ts.emplace_back([&] {
      while (!fim) {
        const json st = *m->estado();
        EXPECT_LE(st["eventos"].size(), ep::ENVIAR_AO_PAINEL);
        m->espectadores();
      }
    });
  for (auto& th : ts) th.join();
  // The last count written was 299, and with the clock still it cannot expire.
  EXPECT_EQ(m->espectadores(), (json{{"twitch", 299}}));
  EXPECT_EQ((*m->estado())["total"], 7);
}

TEST(EventosPlat, LeitorComOFalso) {
  pares::StreamerbotFalso falso;
  auto r = falso.roteiro();
  // One refused subscription must cost only itself: the other 21 still go through and the source
  // still reaches "ok".
  r.recusar = {"YouTube.SuperSticker"};
  falso.roteiro(r);
  teste::ContextoTeste t(com_chat({"twitch"}));
  // The reader takes its address from this service, which points it at the fake's port. `falso`,
  // `mx` and `emitidos` are declared before `m` because the reader uses them from its own thread
  // until the module is gone.
  t.ctx->servicos.por<programa::chat_fontes::Conexao()>("streamerbot_conexao", [&] {
    return programa::chat_fontes::Conexao{"127.0.0.1", falso.porta(), ""};
  });
  std::mutex mx;
  std::vector<json> emitidos;
  t.ctx->escutar("evento_plataforma", [&](const json& d) {
    std::lock_guard g(mx);
    emitidos.push_back(d["evento"]);
  });
  ep::Modulo m(*t.ctx);
  m.tempos.pronto = 0.2;
  // True means that this call started a reader; the second call finds it alive and starts none.
  EXPECT_TRUE(m._vigiar_uma_vez());
  EXPECT_FALSE(m._vigiar_uma_vez()) << "a live reader is never doubled";
  // All 22 events are requested, one per Subscribe, although only Twitch is switched on:
  // switched-off platforms are filtered when their events arrive, not at subscription.
  ASSERT_TRUE(falso.esperar_pedidos("Subscribe", 22, apoio::PRAZO_LONGO));
  const auto subs = falso.pedidos("Subscribe");
  EXPECT_EQ(subs[0].corpo["events"], (json{{"Twitch", {"Follow"}}}));
  // The state goes to "ok" once the last reply is read.
  apoio::ate_que([&] { return m.fonte()["estado"] == "ok"; });
  const json f = m.fonte();
  EXPECT_EQ(f["estado"], "ok");
  EXPECT_EQ(f["inscritos"].size(), 21u);
  EXPECT_TRUE(f["falhas"].contains("YouTube.SuperSticker"));

  EXPECT_EQ(falso.enviar_evento("Twitch", "Follow", {{"user", {{"name", "Ana"}}}}), 1);
  // The event comes in on the reader's thread, so the test waits for it and looks at the list
  // under the same lock the listener takes.
  apoio::ate_que([&] {
    std::lock_guard g(mx);
    return !emitidos.empty();
  });
  // Declared after `m`, so it unlocks before the module is destroyed and a listener waiting for
  // `mx` is not held up during the shutdown.
  std::lock_guard g(mx);
  ASSERT_EQ(emitidos.size(), 1u);
  EXPECT_EQ(emitidos[0]["id"], "p1");
  EXPECT_EQ(emitidos[0]["n"], "Ana");
}

}  // namespace
