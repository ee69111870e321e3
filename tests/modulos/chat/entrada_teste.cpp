// Chat intake: the platform gate, sample lines, the echo check against the panel's own sends (45 s
// window, one echo per platform per send, folded case), the ring bound, the module event, and the
// platform events (TikFinity repeats, likes merging, live counts).
#include <gtest/gtest.h>

#include "apoio_chat.hpp"
#include "nucleo/apoio_laco.hpp"
#include "programa/chat/eventos_chat.hpp"

using teste::V;
using json = nlohmann::ordered_json;

TEST(ChatEntrada, PortaoDasPlataformas) {
  struct Caso {
    const char* nome;
    json chat;
    json m;
    bool passa;
  };
  const Caso casos[] = {
      {"automático, ainda não detectada", json::object(), teste::msg("twitch", "oi"), true},
      {"desligada pelo usuário", {{"desligadas", {"twitch"}}}, teste::msg("twitch", "oi"), false},
      {"desligada, mas linha de teste", {{"desligadas", {"twitch"}}}, teste::msg("twitch", "oi", true), true},
      {"manual e não escolhida", {{"auto", false}, {"ligado", true}, {"plataformas", {"kick"}}},
       teste::msg("twitch", "oi"), false},
      {"manual e escolhida", {{"auto", false}, {"ligado", true}, {"plataformas", {"twitch"}}},
       teste::msg("twitch", "oi"), true},
      {"plataforma estranha", json::object(), teste::msg("orkut", "oi"), false},
      {"plataforma estranha em teste", json::object(), teste::msg("orkut", "oi", true), true},
      {"não é registro", json::object(), json::array(), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::Chat t(teste::Chat::cfg_chat(c.chat));
    int emitidos = 0;
    t.c.ctx->escutar("chat_mensagem", [&](const json& d) {
      ++emitidos;
      EXPECT_EQ(d["msg"]["id"], 1);
    });
    auto r = t->adicionar(c.m);
    EXPECT_EQ(r.has_value(), c.passa);
    EXPECT_EQ(t->seq, c.passa ? 1 : 0);
    EXPECT_EQ(emitidos, c.passa ? 1 : 0);
    if (!c.passa) continue;
    const std::string p = c.m["p"];
    EXPECT_EQ((*r)["t"], static_cast<long long>(t.relogio->parede() * 1000));
    EXPECT_EQ(t->contagem[p], 1);
    const bool teste_ = c.m["teste"];
    EXPECT_EQ(t->cont_live.value(p, 0), teste_ ? 0 : 1);
    EXPECT_EQ(t->vistas_s().contains(p), !teste_ && p != "orkut");
    EXPECT_EQ(t->resumo()["ao_vivo"], !teste_);
  }
}

TEST(ChatEntrada, AnelDe400MantemOsIds) {
  teste::Chat t;
  for (int i = 0; i < 401; ++i) ASSERT_TRUE(t->adicionar(teste::msg("kick", "l" + std::to_string(i))));
  ASSERT_EQ(t->buffer.size(), 400u);
  EXPECT_EQ(t->buffer.front()["id"], 2);
  EXPECT_EQ(t->buffer.back()["id"], 401);
  t->limpar_lista();
  auto m = t->adicionar(teste::msg("kick", "depois"));
  EXPECT_EQ((*m)["id"], 402);
}

namespace {

// The context with a sender that answers at once; sends run on a manual loop.
struct ComEnvio {
  teste::LacoManual l;
  teste::Chat t{json::object(), l.relogio};
  std::vector<json> pedidos;
  ComEnvio() {
    t.c.ctx->servicos.por<modulos::chat::ServicoStreamerbotEnviar>(
        "streamerbot_enviar",
        [this](std::vector<std::string> plats, std::string texto, bool) -> nucleo::awaitable<json> {
          pedidos.push_back({{"plats", plats}, {"texto", texto}});
          json r = json::object();
          for (const auto& p : plats) r[p] = {{"ok", true}, {"erro", ""}, {"via", "direto"}, {"codigo", ""}};
          co_return r;
        });
  }
  json enviar(const std::string& texto, std::vector<std::string> plats) {
    json r;
    l.no_laco([&] { r = t->_api_enviar({{"texto", texto}, {"plataformas", plats}}); });
    return r;
  }
};

}  // namespace

TEST(ChatEntrada, EcoDoProprioEnvio) {
  ComEnvio e;
  ASSERT_EQ(e.enviar("Olá  Straße", {"twitch", "youtube"})["ok"], true);
  e.l.avancar(10, 1);
  // Another case and single blanks: the echo is swallowed once per platform.
  EXPECT_FALSE(e.t->adicionar(teste::msg("twitch", "olá STRASSE")));
  EXPECT_EQ(e.t->vistas_s().count("twitch"), 1u);  // an echo still keeps its platform detected
  e.l.avancar(5, 1);
  EXPECT_TRUE(e.t->adicionar(teste::msg("twitch", "olá STRASSE")));
  EXPECT_FALSE(e.t->adicionar(teste::msg("youtube", " Olá\tStraße ")));
  EXPECT_TRUE(e.t->adicionar(teste::msg("kick", "Olá Straße")));  // not sent there
  const json envios = e.t->envios();
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_EQ(envios[0]["eco"], json::array({"twitch", "youtube"}));
  // Empty or blank lines are never taken for an echo.
  EXPECT_FALSE(e.t->_eco(teste::msg("twitch", "   ")));
}

TEST(ChatEntrada, JanelaDoEcoEDoisEnvios) {
  // The 45 s follow time as it passes, whatever the computer's clock is set to meanwhile.
  struct Caso {
    double depois, relogio;
  };
  for (const Caso c : {Caso{45.0, 0.0}, Caso{46.0, 0.0}, Caso{45.0, 3600.0}, Caso{46.0, -3600.0}}) {
    SCOPED_TRACE(std::to_string(c.depois) + " s, relógio " + std::to_string(c.relogio));
    ComEnvio e;
    ASSERT_EQ(e.enviar("gg", {"twitch"})["ok"], true);
    e.l.relogio->acertar_parede(c.relogio);
    e.l.avancar(c.depois, 1);
    EXPECT_EQ(e.t->adicionar(teste::msg("twitch", "gg")).has_value(), c.depois > 45.0);
  }
  ComEnvio e;
  ASSERT_EQ(e.enviar("gg", {"twitch"})["ok"], true);
  e.l.avancar(4, 1);  // past the repeat window
  ASSERT_EQ(e.enviar("gg", {"twitch"})["ok"], true);
  ASSERT_EQ(e.pedidos.size(), 2u);
  EXPECT_FALSE(e.t->adicionar(teste::msg("twitch", "gg")));
  EXPECT_FALSE(e.t->adicionar(teste::msg("twitch", "GG")));
  EXPECT_TRUE(e.t->adicionar(teste::msg("twitch", "gg")));
  const json envios = e.t->envios();
  EXPECT_EQ(envios[1]["eco"], json::array({"twitch"}));  // the newest send swallows first
  EXPECT_EQ(envios[0]["eco"], json::array({"twitch"}));
}

TEST(ChatEntrada, EventosDoTikFinity) {
  teste::Chat t;
  const json presente = {{"event", "gift"},
                         {"data", {{"uniqueId", "doador"}, {"nickname", "Doador"}, {"giftType", 1}, {"repeatEnd", true},
                                   {"repeatCount", 5}, {"diamondCount", 1}, {"giftName", "Rose"}}}};
  t->_ao_tikfinity(presente);
  t.relogio->avancar(5);
  t->_ao_tikfinity(presente);  // a repeat within 10 s
  EXPECT_EQ(t->seq_ev, 1);
  t.relogio->avancar(6);       // 11 s after the first: the dropped repeat did not renew it
  t->_ao_tikfinity(presente);
  EXPECT_EQ(t->seq_ev, 2);
  EXPECT_EQ(t->resumo()["presentes"], 2);
  // A chat line never becomes an event.
  t->_ao_tikfinity({{"event", "chat"}, {"data", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"comment", "oi"}}}});
  EXPECT_EQ(t->seq_ev, 2);
  EXPECT_EQ(t->seq, 1);
  EXPECT_EQ(t->buffer.back()["p"], "tiktok");
  // Malformed objects are dropped quietly.
  t->_ao_tikfinity({{"event", "gift"}, {"data", "x"}});
  t->_ao_tikfinity(json::array());
  EXPECT_EQ(t->seq_ev, 2);
}

TEST(ChatEntrada, CurtidasSeJuntam) {
  teste::Chat t;
  auto curtida = [&](int n) {
    t->_ao_tikfinity({{"event", "like"}, {"data", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"likeCount", n}}}});
  };
  curtida(25);
  t.relogio->avancar(5);
  curtida(10);
  ASSERT_EQ(t->eventos.size(), 1u);
  EXPECT_EQ(t->eventos.back()["qtd"], 35);
  EXPECT_EQ(t->eventos.back()["id"], 2);
  t.relogio->avancar(31);
  curtida(1);
  ASSERT_EQ(t->eventos.size(), 2u);
  EXPECT_EQ(t->eventos.back()["qtd"], 1);
  // The 30 s follow time as it passes, whatever the computer's clock is set to meanwhile.
  struct Caso {
    double relogio, depois;
    long long qtd;  // 4: merged into the first line
  };
  for (const Caso c : {Caso{3600.0, 10.0, 4}, Caso{-3600.0, 31.0, 2}}) {
    SCOPED_TRACE(c.relogio);
    const auto e = programa::eventos_chat::novo("tiktok", "curtida", {{"qtd", 2}, {"k", "k" + std::to_string(c.relogio)}});
    t->adicionar_evento(e);
    t.relogio->acertar_parede(c.relogio);
    t.relogio->avancar(c.depois);
    t->adicionar_evento(e);
    EXPECT_EQ(t->eventos.back()["qtd"], c.qtd);
  }

  // Merged likes stop at the cap; follows with one key replace without summing and count once.
  auto e = programa::eventos_chat::novo("tiktok", "curtida", {{"qtd", 9'999'999}, {"k", "x"}});
  t->adicionar_evento(e);
  t->adicionar_evento(e);
  EXPECT_EQ(t->eventos.back()["qtd"], programa::eventos_chat::MAX_QTD);
  auto s = programa::eventos_chat::novo("twitch", "seguir", {{"qtd", 1}, {"k", "seg"}});
  t->adicionar_evento(s);
  t->adicionar_evento(s);
  EXPECT_EQ(t->resumo()["seguidores"], 1);
  // Invalid, and off: none.
  EXPECT_FALSE(t->adicionar_evento({{"p", "tiktok"}, {"tipo", "outro"}}));
  EXPECT_FALSE(t->adicionar_evento(programa::eventos_chat::novo("orkut", "sub", json::object())));
}

TEST(ChatEntrada, EventosDoUsuarioDesligadoEAmostras) {
  teste::Chat t(teste::Chat::cfg_chat({{"desligadas", {"tiktok"}}}));
  EXPECT_FALSE(t->adicionar_evento(programa::eventos_chat::novo("tiktok", "presente", json::object())));
  EXPECT_TRUE(t->adicionar_evento(programa::eventos_chat::novo("tiktok", "presente", {{"teste", true}})));
  EXPECT_EQ(t->exemplo_eventos(), json({{"ok", true}}));
  EXPECT_EQ(t->seq_ev, 15);
  EXPECT_EQ(t->resumo()["presentes"], 0);
  EXPECT_EQ(t->resumo()["ao_vivo"], false);
  for (int i = 0; i < 150; ++i) t->exemplo_eventos();
  EXPECT_EQ(t->eventos.size(), modulos::chat::MAX_EVENTOS);
}
