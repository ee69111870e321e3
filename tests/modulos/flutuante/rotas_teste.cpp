/*
 * Drives the floating chat module through its post and get routes and its state functions, with no
 * real window, browser or chat behind it. Each test starts from a fresh module and context, then
 * registers the services it needs, which the module sees even though it was built before them.
 * Settings go in through the "config" and "restaurar" routes or straight into the store, and are
 * read back with cfg(), while ctx.salvos() tells whether a route saved. The last test follows the
 * version that tells a caller whether the state has to be built again.
 */
#include "apoio_flutuante.hpp"
#include "modulos/apoio_versao.hpp"
#include "programa/chat/flutuante_cfg.hpp"

namespace {

using namespace flutuante_teste;

class FlutuanteRotas : public ::testing::Test {
 protected:
  void SetUp() override { m = std::make_unique<F::Modulo>(*ctx.ctx, nullptr, tempo.ritmo()); }
  // Dereferences the route's answer unchecked, so it takes only paths the module knows; an unknown
  // path returns an empty result and has to be tested on api_post itself.
  json post(const std::string& c, const json& corpo = json::object()) { return *m->api_post(c, corpo); }
  void chat(bool com_envio = true) {
    ctx.ctx->servicos.por<json()>("chat_resumo", [] {
      return json{{"mensagens", 7}, {"pode_enviar", true}, {"plataformas", {"twitch", "kick"}}};
    });
    // With com_envio false only the summary is registered, so a test can read the chat's numbers
    // while no sending service exists.
    if (com_envio)
      ctx.ctx->servicos.por<json(const std::string&)>("chat_enviar_todos", [this](const std::string& t) {
        enviados.push_back(t);
        return json{{"ok", true}, {"twitch", {{"ok", true}}}};
      });
  }
  // Declared before m, so the module is destroyed first and never outlives the context it was
  // built on.
  teste::ContextoTeste ctx;
  Tempo tempo;
  std::unique_ptr<F::Modulo> m;
  std::vector<std::string> enviados;
};

TEST_F(FlutuanteRotas, EnviarLimpaOTexto) {
  // Must run before chat(): with no sending service even a good text gets this answer.
  EXPECT_EQ(post("enviar", {{"texto", "oi"}}), json({{"ok", false}, {"erro", "O chat ainda está abrindo."}}));
  chat();
  struct Caso {
    json texto;
    std::optional<std::string> enviado;
  };
  // Runs of whitespace, the Unicode spaces included, become one space and the ends are trimmed;
  // 600 letters are cut to 500. A number is sent as its text, 42 as "42", but 0, false and null
  // count as no message.
  const Caso casos[] = {
      {"  bom \n   dia  ", "bom dia"}, {std::string(600, 'a'), std::string(500, 'a')}, {" \n\t ", std::nullopt},
      {42, "42"},                    {0, std::nullopt},                               {false, std::nullopt},
      {"a\u00a0\u2003b", "a b"},     {nullptr, std::nullopt},
  };
  for (const auto& c : casos) {
    enviados.clear();
    const json r = post("enviar", {{"texto", c.texto}});
    if (c.enviado) {
      EXPECT_EQ(r["ok"], true) << c.texto.dump();
      // Comparing the whole list also proves that the text went out exactly once.
      EXPECT_EQ(enviados, std::vector<std::string>{*c.enviado}) << c.texto.dump();
    } else {
      EXPECT_EQ(r, json({{"ok", false}, {"erro", "Escreva a mensagem."}})) << c.texto.dump();
      EXPECT_TRUE(enviados.empty());
    }
  }
}

TEST_F(FlutuanteRotas, ConfigEGeoRev) {
  const auto rev = [&] { return m->cfg()["geo_rev"].get<long long>(); };
  // None of these holds a setting the caller may change: an origin alone is not a change, an
  // unknown key is ignored, and geo_rev cannot be set from outside.
  for (const json& corpo : {json::object(), json{{"origem", "painel"}, {"nada", 1}}, json{{"geo_rev", 5}}}) {
    EXPECT_EQ(post("config", corpo), json({{"ok", false}, {"erro", "Nada para mudar."}})) << corpo.dump();
  }
  EXPECT_EQ(ctx.salvos(), 0);

  // The window reporting a full-screen size: geometry dropped, nothing saved.
  const json antes = m->cfg();
  EXPECT_EQ(post("config", {{"origem", "janela"}, {"w", 1920}, {"h", 1080}}), json({{"ok", true}, {"cfg", antes}}));
  EXPECT_EQ(ctx.salvos(), 0);
  // Only the full-screen size is dropped; the font sent in the same body is still applied.
  json r = post("config", {{"origem", "janela"}, {"w", 1920}, {"h", 1080}, {"fonte", 20}});
  EXPECT_EQ(r["cfg"]["fonte"], 20);
  EXPECT_EQ(r["cfg"]["w"], antes["w"]);
  r = post("config", {{"origem", "janela"}, {"x", 300}, {"y", 200}});
  EXPECT_EQ(r["cfg"]["x"], 300);
  EXPECT_EQ(rev(), 0);  // the window's own reports never advance it

  // The panel's new x advances the counter, and after 999999 comes 0, not 1000000.
  ctx.store.alterar([](json& c) { c["flutuante"]["geo_rev"] = 999999; });
  EXPECT_EQ(post("config", {{"origem", "painel"}, {"x", 100}})["cfg"]["geo_rev"], 0);
  const int salvos = ctx.salvos();
  post("config", {{"origem", "painel"}, {"fonte", 20}});  // unchanged and no geometry: no save
  EXPECT_EQ(ctx.salvos(), salvos);
  post("config", {{"origem", "painel"}, {"x", 100}});  // unchanged geometry from the panel still advances
  EXPECT_EQ(rev(), 1);
  EXPECT_EQ(ctx.salvos(), salvos + 1);
}

TEST_F(FlutuanteRotas, RestaurarGuardaOVisual) {
  // Written straight to the store, which ctx.salvos() does not count, so the 2 at the end comes
  // from the two posts alone.
  ctx.store.alterar([](json& c) {
    c["flutuante"] = {{"x", 900}, {"y", 10}, {"w", 500}, {"h", 900}, {"travado", true}, {"fonte", 22}, {"geo_rev", 4},
                      {"idioma", "es"}};
  });
  const json r = post("restaurar");
  EXPECT_EQ(r["ok"], true);
  const json c = m->cfg();
  EXPECT_EQ(r["cfg"], c);
  EXPECT_EQ(c["x"], 60);
  EXPECT_EQ(c["y"], 80);
  EXPECT_EQ(c["w"], 400);
  EXPECT_EQ(c["h"], 700);
  EXPECT_EQ(c["travado"], false);
  // Advanced from 4 rather than reset with the geometry, as the restore is itself a new geometry.
  EXPECT_EQ(c["geo_rev"], 5);
  EXPECT_EQ(c["fonte"], 22);
  EXPECT_EQ(c["idioma"], "es");
  post("restaurar");
  EXPECT_EQ(ctx.salvos(), 2);  // saved even when nothing changed
}

TEST_F(FlutuanteRotas, ExemploLimparEGet) {
  EXPECT_EQ(post("exemplo"), json({{"ok", false}, {"erro", "O chat ainda está abrindo."}}));
  EXPECT_EQ(post("limpar"), json({{"ok", false}, {"erro", "O chat ainda está abrindo."}}));
  int eventos = 0;
  // This service throws, yet the route still calls the second one and answers ok: one failing
  // example does not stop the other.
  ctx.ctx->servicos.por<json()>("chat_exemplo", []() -> json { throw std::runtime_error("falhou"); });
  ctx.ctx->servicos.por<json()>("chat_evento_exemplos", [&] {
    ++eventos;
    return json{{"ok", true}};
  });
  EXPECT_EQ(post("exemplo"), json({{"ok", true}}));
  EXPECT_EQ(eventos, 1);
  EXPECT_FALSE(m->api_post("outra", json::object()));

  // GET config with no run-state or numbers service: started, default numbers, the chat's count.
  chat(false);
  const json g = *m->api("config", {});
  EXPECT_EQ(g["iniciado"], true);
  EXPECT_EQ(g["stats"], json({{"ao_vivo", false}, {"ha", 0}, {"presentes", 0}, {"seguidores", 0}, {"mensagens", 7}}));
  // Taken from the chat's summary, as no sending service is registered here.
  EXPECT_EQ(g["pode_enviar"], true);
  EXPECT_EQ(g["plataformas"], json({"twitch", "kick"}));
  EXPECT_EQ(g["windows"], false);
  EXPECT_EQ(g["atalho"], "Ctrl+Alt+C");
  EXPECT_EQ(g["vidro_de_verdade"], false);
  EXPECT_EQ(g["cfg"], programa::flutuante_cfg::limpar_config(json()));
  EXPECT_FALSE(m->api("estado", {}));

  const json e = *m->estado();
  EXPECT_EQ(e["aberto"], false);
  EXPECT_EQ(e["pode"], false);  // no browser service, not in test mode
  EXPECT_EQ(e["falha"], "");
}

// The state's version moves with every input the state shows (the window, a browser, the last
// failure, the settings, the chat's and the live's numbers) and stands while none changed; while
// a live runs its time counts, so there is none.
TEST_F(FlutuanteRotas, VersaoDoEstadoSegueCadaMudanca) {
  Servicos s;
  s.navegador = false;
  registrar(*ctx.ctx, s);
  bool aberta = true;
  long long mensagens = 0;
  json live = {{"ao_vivo", false}, {"ha", 0}, {"presentes", 0}, {"seguidores", 0}};
  // These services capture the locals by reference, so each step below only changes a variable and
  // the module meets the new value on its next call.
  ctx.ctx->servicos.por<bool()>("janela_flutuante_aberta", [&] { return aberta; });
  ctx.ctx->servicos.por<json()>("chat_resumo", [&] { return json{{"mensagens", mensagens}}; });
  ctx.ctx->servicos.por<json()>("live_stats", [&] { return live; });
  // The steps build on each other and their order matters: opening fails first, then a browser
  // appears, and only then can the chat open and be closed. A setting outside "flutuante" must
  // leave the version alone.
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"a abertura falha sem navegador", [&] { post("abrir"); }, true, false},
      {"um navegador aparece", [&] { s.navegador = true; }, true, false},
      {"o chat abre", [&] { post("abrir"); }, true, false},
      {"o streamer fecha a janela", [&] { aberta = false; }, true, false},
      {"o visual muda nas configurações", [&] { ctx.store.alterar([](json& c) { c["flutuante"]["fonte"] = 20; }); },
       true, false},
      {"outra configuração muda", [&] { ctx.store.alterar([](json& c) { c["outra"] = 1; }); }, false, false},
      {"uma mensagem no chat", [&] { ++mensagens; }, true, false},
      {"um presente na live", [&] { live["presentes"] = 3; }, true, false},
  });

  // A number that changed between the version and the state built after it, and changed back
  // before the next version, still moves it: the panel holds the text of the changed one.
  const auto v = m->versao_estado();
  ++mensagens;
  // Building the state here is what matters: by the next version the count is back where it was
  // when v was taken, so comparing the inputs at those two moments alone would give v again.
  EXPECT_EQ((*m->estado())["stats"]["mensagens"], mensagens);
  --mensagens;
  EXPECT_NE(m->versao_estado(), v);

  live["ao_vivo"] = true;
  live["ha"] = 5;
  // With no version to compare, a caller cannot skip building the state, so the running time stays
  // current.
  EXPECT_FALSE(m->versao_estado().has_value()) << "a live contando o tempo";
  live["ao_vivo"] = false;
  live["ha"] = 0;
  EXPECT_TRUE(m->versao_estado().has_value());
}

}  // namespace
