// The chat's panel routes and counters: the poll (what is new since the panel's last ids, bounded),
// the settings changes (refusals save nothing, unknown sub-keys kept), samples, clearing, zeroing,
// the live start the main program reports, the summary and the panel state.
#include <gtest/gtest.h>

#include "apoio_chat.hpp"

using teste::V;
using json = nlohmann::ordered_json;

namespace {

json poll(modulos::chat::Modulo& m, modulos::Consulta q = {}) { return *m.api("mensagens", q); }

}  // namespace

TEST(ChatRotas, PollDoPainel) {
  teste::Chat t;
  for (int i = 0; i < 250; ++i) t->adicionar(teste::msg("twitch", "l" + std::to_string(i)));
  json r = poll(*t);
  EXPECT_EQ(r.size(), 6u);
  ASSERT_EQ(r["msgs"].size(), 200u);
  EXPECT_EQ(r["msgs"][0]["id"], 51);
  EXPECT_EQ(r["msgs"][199]["id"], 250);
  EXPECT_EQ(r["ultimo"], 250);
  struct Caso {
    std::vector<std::string> desde;
    std::size_t n;
  };
  const Caso casos[] = {{{"250"}, 0}, {{" +245 "}, 5}, {{"-3"}, 200}, {{""}, 200}, {{"x1"}, 200},
                        {{"1.5"}, 200}, {{"99999999999999999999999"}, 0}, {{"248", "1"}, 2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.desde[0]);
    EXPECT_EQ(poll(*t, {{"desde", c.desde}})["msgs"].size(), c.n);
  }
  t->exemplo_eventos();
  r = poll(*t, {{"desde", {"250"}}, {"desde_ev", {"10"}}});
  EXPECT_EQ(r["evs"].size(), 4u);
  EXPECT_EQ(r["ultimo_ev"], 14);
  EXPECT_EQ(r["evs"][0]["id"], 11);
  // After clearing: empty lists, limpeza one up, the ids go on.
  EXPECT_EQ(*t->api_post("limpar", json()), json({{"ok", true}}));
  r = poll(*t);
  EXPECT_TRUE(r["msgs"].empty());
  EXPECT_TRUE(r["evs"].empty());
  EXPECT_EQ(r["limpeza"], 1);
  EXPECT_EQ(r["ultimo"], 250);
  EXPECT_FALSE(t->api("config", {}));
  EXPECT_FALSE(t->api_post("mensagens", json::object()));
}

TEST(ChatRotas, Configuracao) {
  const json invalido = {{"ok", false}, {"erro", "Valor inválido."}};
  struct Caso {
    const char* nome;
    json chat;   // before
    json corpo;
    json depois; // the "chat" record after, or null: refused and nothing saved
  };
  const json base = {{"streamerbot", true}, {"tiktok", true}, {"overlay", {{"x", 1}}}, {"nova", "fica"}};
  auto com = [&](json extra) {
    json r = base;
    for (const auto& [k, v] : extra.items()) r[k] = v;
    return r;
  };
  const Caso casos[] = {
      {"ligado número", base, {{"ligado", 1}}, json()},
      {"ligado texto", base, {{"ligado", "true"}}, json()},
      {"plataforma com maiúscula", base, {{"plataforma", "Twitch"}, {"ligada", true}}, json()},
      {"plataforma sem ligada", base, {{"plataforma", "twitch"}}, json()},
      {"válido e inválido juntos", base, {{"ver", {{"foto", true}}}, {"plataformas", "twitch"}}, json()},
      {"ligado", base, {{"ligado", true}}, com({{"ligado", true}})},
      {"plataformas vazia", base, {{"plataformas", json::array()}},
       com({{"plataformas", json::array()}, {"desligadas", {"tiktok", "youtube", "twitch", "kick"}}, {"ligado", false}})},
      {"plataformas repetida e estranha", base, {{"plataformas", {"kick", "KICK", "orkut"}}},
       com({{"plataformas", {"kick"}}, {"desligadas", {"tiktok", "youtube", "twitch"}}, {"ligado", true}})},
      {"plataformas com ligado dado", base, {{"plataformas", {"kick"}}, {"ligado", false}},
       com({{"ligado", false}, {"plataformas", {"kick"}}, {"desligadas", {"tiktok", "youtube", "twitch"}}})},
      {"uma plataforma desligada", com({{"plataformas", {"youtube", "kick"}}}),
       {{"plataforma", "youtube"}, {"ligada", false}, {"ligado", true}},
       com({{"plataformas", {"kick"}}, {"ligado", true}, {"desligadas", {"youtube"}}})},
      {"a última escolhida desligada", com({{"plataformas", {"youtube"}}}), {{"plataforma", "youtube"}, {"ligada", false}},
       com({{"plataformas", json::array()}, {"desligadas", {"youtube"}}, {"ligado", false}})},
      {"uma plataforma ligada", com({{"desligadas", {"twitch", "kick"}}}), {{"plataforma", "kick"}, {"ligada", true}},
       com({{"desligadas", {"twitch"}}, {"plataformas", {"kick"}}, {"ligado", true}})},
      {"ver mantém o que não diz", com({{"ver", {{"tamanho", "grande"}}}}), {{"ver", {{"hora", false}, {"x", 1}}}},
       com({{"ver", {{"tamanho", "grande"}, {"plataforma", true}, {"emblemas", true}, {"foto", false},
                     {"esconder_comandos", true}, {"hora", false}}}})},
      {"auto não muda aqui", base, {{"auto", false}}, base},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::Chat t(teste::Chat::cfg_chat(c.chat));
    const json r = *t->api_post("config", c.corpo);
    if (c.depois.is_null()) {
      EXPECT_EQ(r, invalido);
      EXPECT_EQ(t.c.salvos(), 0);
      EXPECT_EQ(t.c.cfg()["chat"], c.chat);
    } else {
      EXPECT_EQ(r, json({{"ok", true}}));
      EXPECT_EQ(t.c.cfg()["chat"], c.depois);
      EXPECT_EQ(t.c.salvos(), c.depois == c.chat ? 0 : 1);
    }
  }
  // A body that is not an object changes nothing.
  teste::Chat t(teste::Chat::cfg_chat(base));
  EXPECT_EQ(*t->api_post("config", json::array({1})), json({{"ok", true}}));
  EXPECT_EQ(t.c.salvos(), 0);
}

TEST(ChatRotas, AmostrasContamSoNoTotal) {
  teste::Chat t(teste::Chat::cfg_chat({{"desligadas", {"tiktok", "youtube", "twitch", "kick"}}}));
  const auto* f = t.c.ctx->servicos.achar<modulos::chat::ServicoExemplo>("chat_exemplo");
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)(), json({{"ok", true}}));
  EXPECT_EQ(*t->api_post("exemplo", json()), json({{"ok", true}}));
  ASSERT_EQ(t->buffer.size(), 10u);
  EXPECT_EQ(t->buffer[1]["p"], "youtube");
  EXPECT_EQ(t->buffer[1]["b"], json::array({"mod"}));
  EXPECT_EQ(t->buffer[0]["b"], json::array());
  EXPECT_EQ(t->buffer[0]["u"], "ana");
  EXPECT_EQ(t->buffer[9]["id"], 10);
  const json e = *t->estado();
  EXPECT_EQ(e["total"], 10);
  EXPECT_EQ(e["contagem"], json({{"tiktok", 4}, {"youtube", 2}, {"twitch", 2}, {"kick", 2}}));
  EXPECT_EQ(e["cont_live"], json({{"tiktok", 0}, {"youtube", 0}, {"twitch", 0}, {"kick", 0}}));
  EXPECT_EQ(t->resumo()["mensagens"], 0);
}

TEST(ChatRotas, LiveDoProgramaZeraUmaVez) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  teste::Chat t(json::object(), relogio);
  double inicio = 0;
  int chamadas = 0;
  t.c.ctx->servicos.por<modulos::chat::ServicoLiveInicio>("live_inicio_t", [&] {
    ++chamadas;
    if (inicio < 0) throw std::runtime_error("x");
    return inicio;
  });
  t->adicionar(teste::msg("kick", "oi"));
  EXPECT_EQ(t->resumo()["mensagens"], 1);  // no live yet
  inicio = -1;
  EXPECT_EQ(t->resumo()["mensagens"], 1);  // the service failing counts as no live
  relogio->avancar(100);
  inicio = relogio->parede() - 10;          // began after the count began
  EXPECT_EQ(t->resumo()["mensagens"], 0);
  t->adicionar(teste::msg("kick", "oi"));
  EXPECT_EQ(t->resumo()["mensagens"], 1);   // the same start again: no second zeroing
  EXPECT_EQ((*t->estado())["live_desde"], static_cast<long long>(inicio));
  EXPECT_EQ(chamadas, 5);
  // Zeroed by hand during the live, then the same live reported: counts kept.
  EXPECT_EQ(*t->api_post("zerar", json()), json({{"ok", true}}));
  t->adicionar(teste::msg("kick", "oi"));
  inicio -= 1;  // an earlier start than the count's
  EXPECT_EQ(t->resumo()["mensagens"], 1);
  EXPECT_EQ((*t->estado())["contagem"]["kick"], 3);
}

// TikFinity's explicit end of a live, as the main program reports it, ends the chat's stretch of
// activity at once: the 180 s of silence serve only the sources that never say. A line of the
// ended live arriving just after is not a new live; a later one (another platform) is.
TEST(ChatRotas, FimAnunciadoEncerraAAtividadeNaHora) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  teste::Chat t(json::object(), relogio);
  double fim = 0;
  t.c.ctx->servicos.por<modulos::chat::ServicoLiveFim>("live_fim_t", [&] { return fim; });
  t->adicionar(teste::msg("tiktok", "oi"));
  relogio->avancar(30);
  t->adicionar(teste::msg("tiktok", "tchau"));
  EXPECT_EQ(t->resumo()["ao_vivo"], true);
  relogio->avancar(1);
  fim = relogio->parede();  // "streamEnd"
  json r = t->resumo();
  EXPECT_EQ(r["ao_vivo"], false) << r;
  EXPECT_EQ(r["ha"], 0);
  relogio->avancar(1);
  t->adicionar(teste::msg("tiktok", "atrasada"));  // the chat's own TikFinity link, a second late
  EXPECT_EQ(t->resumo()["ao_vivo"], false);
  relogio->avancar(60);
  t->adicionar(teste::msg("twitch", "oi"));  // a live that never says when it ends
  r = t->resumo();
  EXPECT_EQ(r["ao_vivo"], true);
  EXPECT_EQ(r["ha"], 0);
  relogio->avancar(180.5);
  EXPECT_EQ(t->resumo()["ao_vivo"], false);
}

TEST(ChatRotas, ResumoEEstadoDoPainel) {
  teste::Chat t;
  json r = t->resumo();
  EXPECT_EQ(r, json({{"mensagens", 0}, {"plataformas", json::array()}, {"pode_enviar", false}, {"presentes", 0},
                     {"seguidores", 0}, {"ao_vivo", false}, {"ha", 0}}));
  t->adicionar(teste::msg("kick", "oi"));
  t.relogio->avancar(100);
  t->adicionar(teste::msg("kick", "oi"));
  t.relogio->avancar(180);
  r = t->resumo();
  EXPECT_EQ(r["ao_vivo"], true);  // exactly 180 s of silence still counts
  EXPECT_EQ(r["ha"], 280);
  t.relogio->avancar(0.5);
  EXPECT_EQ(t->resumo()["ao_vivo"], false);
  t->adicionar(teste::msg("kick", "oi"));  // a new stretch after 180.5 s of silence
  EXPECT_EQ(t->resumo()["ha"], 0);

  t->_ao_contas(V({"twitch"}));
  t->_estado_fonte("tiktok")("ok", "", json::object());
  const json e = *t->estado();
  std::vector<std::string> chaves;
  for (const auto& [k, v] : e.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, V({"ligado", "plataformas", "escolhidas", "ver", "auto", "contas", "detectadas", "desligadas",
                       "fontes", "total", "limpeza", "contagem", "cont_live", "live_desde", "envios", "pode_enviar",
                       "vistas_s", "limites", "agora", "max_texto"}));
  EXPECT_EQ(e["plataformas"], json({"tiktok", "twitch", "kick"}));
  EXPECT_EQ(e["detectadas"], json({"kick", "tiktok", "twitch"}));
  EXPECT_EQ(e["contas"], json({"twitch"}));
  EXPECT_EQ(e["fontes"]["tiktok"]["estado"], "ok");
  EXPECT_EQ(e["fontes"]["streamerbot"]["estado"], "desligado");
  EXPECT_EQ(e["vistas_s"], json({{"kick", 0}}));
  EXPECT_EQ(e["limites"], json({{"tiktok", 150}, {"youtube", 200}, {"twitch", 500}, {"kick", 500}}));
  EXPECT_EQ(e["max_texto"], 500);
  EXPECT_EQ(e["agora"], 1'700'000'280);  // ...280.5, half to even
  // The 180 s and the stretch's length follow time as it passes, whatever the computer's clock is
  // set to meanwhile.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    t.relogio->avancar(50);
    t->adicionar(teste::msg("kick", "oi"));
    t.relogio->acertar_parede(passo);
    t.relogio->avancar(10);
    r = t->resumo();
    EXPECT_EQ(r["ao_vivo"], true);
    EXPECT_EQ(r["ha"], 60);
    t.relogio->avancar(171);
    EXPECT_EQ(t->resumo()["ao_vivo"], false);
    t->adicionar(teste::msg("kick", "oi"));
  }
}

// The clock alone moves the panel state (its `agora`), so it tells no version and the panel asks
// for it at every build.
TEST(ChatRotas, EstadoAndaComORelogioESemVersao) {
  teste::Chat t;
  const json antes = *t->estado();
  t.relogio->avancar(1);
  EXPECT_NE((*t->estado())["agora"], antes["agora"]);
  EXPECT_FALSE(t->versao_estado().has_value());
}
