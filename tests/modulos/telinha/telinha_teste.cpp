/*
 * Checks three free functions and the module that uses their results. `_url` splits a link,
 * `limpar_canal` turns typed text into a canonical channel or an empty string, and `urls_do_canal`
 * turns that canonical form into an address to embed and one to open. The fixture tests then drive
 * `Modulo` against a settings store held by the test context: `api_post` or a direct edit changes
 * the store, and `estado`, `csp_extra` and `versao_estado` must reflect it on the next call.
 * Within a test the steps share one store, so later expectations depend on the edits before them.
 */
#include <gtest/gtest.h>

#include "modulos/apoio_contexto.hpp"
#include "modulos/telinha/telinha.hpp"
#include "nucleo/json.hpp"
#include "programa/auxiliar.hpp"

namespace {

namespace T = modulos::telinha;
using json = nlohmann::ordered_json;

TEST(TelinhaCanais, LeituraDeLinkComoOUrllib) {
  const json casos = nucleo::ler_json(teste::ler(teste::fixture("telinha/urls.json")));
  // A fixture that lost its cases would let the loop pass without checking a thing, hence the
  // minimum.
  ASSERT_GT(casos.size(), 20u);
  for (const auto& c : casos) {
    // Each case brings its own list of hosts, and a null `esperado` means the text must be refused
    // for that list.
    const auto r = T::_url(c["texto"].get<std::string>(), c["hosts"].get<std::vector<std::string>>());
    const json& e = c["esperado"];
    if (e.is_null()) {
      EXPECT_FALSE(r) << c["texto"];
      continue;
    }
    ASSERT_TRUE(r) << c["texto"];
    EXPECT_EQ(r->host, e["host"]) << c["texto"];
    EXPECT_EQ(json(r->caminho), e["caminho"]) << c["texto"];
    // Equal sizes plus a match for each expected key also rule out extra keys. A missing key is
    // compared as null, so it is reported as a mismatch instead of throwing from `at`.
    ASSERT_EQ(r->consulta.size(), e["consulta"].size()) << c["texto"];
    for (const auto& [k, v] : e["consulta"].items())
      EXPECT_EQ(r->consulta.count(k) ? json(r->consulta.at(k)) : json(), v) << c["texto"] << " " << k;
  }
}

// An empty result means refusal. YouTube results carry a kind prefix that `urls_do_canal` reads
// later: `v:` for a video, `s:` for a short, `c:` for a channel id.
TEST(TelinhaCanais, LimparCanal) {
  const std::string canal_id = "UC" + std::string(22, 'a');
  struct Caso {
    const char* plat;
    std::string texto;
    std::string esperado;
  };
  // The rows pair lengths on each side of a limit: Twitch takes 3 and 25 characters but not 2 or
  // 26, TikTok takes 24 but not 1 or 25. Names are lowercased, while YouTube ids keep their case,
  // and so must the prefix: `V:` is refused. In `x=1&v=&v=abcdefghijk` the blank `v` is passed
  // over and the second one gives `v:abcdefghijk`. A link is accepted only for its own platform,
  // so a kick.com link given as Twitch comes back empty.
  const Caso casos[] = {
      {"twitch", "meucanal", "meucanal"},
      {"twitch", "@@MeuCanal", "meucanal"},
      {"twitch", "abc", "abc"},
      {"twitch", std::string(25, 'a'), std::string(25, 'a')},
      {"twitch", "ab", ""},
      {"twitch", std::string(26, 'a'), ""},
      {"twitch", "meu-canal", ""},
      {"kick", "meu-canal", "meu-canal"},
      {"twitch", "https://m.twitch.tv/MeuCanal/videos/123", "meucanal"},
      {"twitch", "https://twitch.tv/", ""},
      {"twitch", "https://kick.com/meucanal", ""},
      {"twitch", "ftp://twitch.tv/meucanal", ""},
      {"twitch", "twitch.tv/meu canal", ""},
      {"tiktok", "@meuperfil", "meuperfil"},
      {"tiktok", "https://www.tiktok.com/@Meu.Perfil/live", "meu.perfil"},
      {"tiktok", ".perfil", ""},
      {"tiktok", "perfil.", ""},
      {"tiktok", "a", ""},
      {"tiktok", std::string(24, 'b'), std::string(24, 'b')},
      {"tiktok", std::string(25, 'b'), ""},
      {"kick", "Meu_Canal", "meu_canal"},
      {"youtube", "https://www.youtube.com/watch?x=1&v=&v=abcdefghijk", "v:abcdefghijk"},
      {"youtube", "https://www.youtube.com/watch?v=", ""},
      {"youtube", "https://www.youtube.com/watch", ""},
      {"youtube", "https://youtu.be/abcdefghijk?si=1", "v:abcdefghijk"},
      {"youtube", "https://www.youtube.com/live/abcdefghijk", "v:abcdefghijk"},
      {"youtube", "https://www.youtube-nocookie.com/embed/abcdefghijk", "v:abcdefghijk"},
      {"youtube", "https://m.youtube.com/shorts/abcdefghijk", "s:abcdefghijk"},
      {"youtube", "https://www.youtube.com/channel/" + canal_id, "c:" + canal_id},
      {"youtube", "https://www.youtube.com/channel/UCcurto", ""},
      {"youtube", "https://www.youtube.com/@meucanal", ""},
      {"youtube", canal_id, "c:" + canal_id},
      {"youtube", "AbC-dEf_123", "v:AbC-dEf_123"},
      {"youtube", "v:AbC-dEf_123", "v:AbC-dEf_123"},
      {"youtube", "s:AbC-dEf_123", "s:AbC-dEf_123"},
      {"youtube", "c:" + canal_id, "c:" + canal_id},
      {"youtube", "V:AbC-dEf_123", ""},
      {"youtube", "https://www.youtube.com/", ""},
      {"facebook", "meucanal", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(T::limpar_canal(c.plat, json(c.texto)), c.esperado) << c.plat << " " << c.texto;
  // Values that are not text are read too: null and false count as empty, while the number 12345
  // becomes its digits and passes as a five-character name.
  EXPECT_EQ(T::limpar_canal("twitch", json()), "");
  EXPECT_EQ(T::limpar_canal("twitch", json(false)), "");
  EXPECT_EQ(T::limpar_canal("twitch", json(12345)), "12345");
}

// The third argument is the mute flag, and leaving it out gives a muted player. `{parent}` stays
// in the Twitch address as literal text at this stage.
TEST(TelinhaCanais, Enderecos) {
  EXPECT_EQ(T::urls_do_canal("twitch", "meucanal", false),
            json({{"embed", "https://player.twitch.tv/?channel=meucanal&parent={parent}&autoplay=true&muted=false"},
                  {"abrir", "https://www.twitch.tv/meucanal"}}));
  // Kick addresses take a dash where the stored name has an underscore, so `meu_canal` becomes
  // `meu-canal` in both links.
  EXPECT_EQ(T::urls_do_canal("kick", "meu_canal"),
            json({{"embed", "https://player.kick.com/meu-canal?autoplay=true&muted=true"}, {"abrir", "https://kick.com/meu-canal"}}));
  const std::string id = "UC" + std::string(22, 'x');
  EXPECT_EQ(T::urls_do_canal("youtube", "c:" + id, false),
            json({{"embed", "https://www.youtube-nocookie.com/embed/live_stream?channel=" + id +
                                "&autoplay=1&mute=0&rel=0&playsinline=1"},
                  {"abrir", "https://www.youtube.com/channel/" + id + "/live"}}));
  // A short uses the same embed address as a video; what sets it apart is the opening link and the
  // extra `vertical` key.
  EXPECT_EQ(T::urls_do_canal("youtube", "s:abcdefghijk"),
            json({{"embed", "https://www.youtube-nocookie.com/embed/abcdefghijk?autoplay=1&mute=1&rel=0&playsinline=1"},
                  {"abrir", "https://www.youtube.com/shorts/abcdefghijk"},
                  {"vertical", true}}));
  EXPECT_EQ(T::urls_do_canal("youtube", "v:abcdefghijk")["abrir"], "https://www.youtube.com/watch?v=abcdefghijk");
  // TikTok has an address to open but none to embed. An empty channel or an unknown platform still
  // yields both keys, as empty strings, so callers can read them without a check.
  EXPECT_EQ(T::urls_do_canal("tiktok", "perfil"), json({{"embed", ""}, {"abrir", "https://www.tiktok.com/@perfil/live"}}));
  EXPECT_EQ(T::urls_do_canal("twitch", ""), json({{"embed", ""}, {"abrir", ""}}));
  EXPECT_EQ(T::urls_do_canal("outra", "x"), json({{"embed", ""}, {"abrir", ""}}));
  for (auto p : T::COM_PLAYER) {
    // `host_player` includes the scheme, since the embed address must begin with it. The added
    // slash makes the whole host match, not just a prefix of a longer one.
    const std::string embed = T::urls_do_canal(p, p == "youtube" ? "v:abcdefghijk" : "abc")["embed"];
    EXPECT_TRUE(embed.starts_with(std::string(T::host_player(p)) + "/")) << embed;
  }
}

// Every test gets a fresh context, with the widget off, muted and no channel stored.
class TelinhaModulo : public ::testing::Test {
 protected:
  json guardado() { return ctx.cfg()["telinha"]; }
  teste::ContextoTeste ctx{json{{"telinha", {{"ativa", false}, {"canais", json::object()}, {"plataforma", "twitch"}, {"mudo", true}}}}};
};

TEST_F(TelinhaModulo, PadraoEPolitica) {
  // The constructor itself writes the status line, so the module must exist before the console is
  // checked.
  T::Modulo m(*ctx.ctx);
  EXPECT_EQ(ctx.console_(), std::vector<std::string>{"Telinha da live: desligada (ligue no painel)"});
  const json e = *m.estado();
  EXPECT_EQ(e["ativa"], false);
  EXPECT_EQ(e["quer_ativa"], false);
  EXPECT_EQ(e["plataforma"], "twitch");
  EXPECT_EQ(e["mudo"], true);
  EXPECT_EQ(e["vertical"], false);
  // All four platforms are listed even though the stored object is empty.
  EXPECT_EQ(e["canais"], json({{"twitch", ""}, {"youtube", ""}, {"kick", ""}, {"tiktok", ""}}));
  EXPECT_EQ(e["frame_hosts"], json::array());
  EXPECT_EQ(e["dicas"]["tiktok"], "Escreva o seu @ do TikTok (ex.: @meuperfil).");
  // While off, the policy adds no key at all; compare the case below that is on but has no player,
  // where `frame-src` is present with an empty list.
  EXPECT_EQ(*m.csp_extra(), json::object());

  // Kick then Twitch stored: Twitch's origin first, no YouTube.
  ctx.store.alterar([](json& c) {
    c["telinha"] = {{"ativa", true}, {"canais", {{"kick", "kk_k"}, {"twitch", "tw"}, {"youtube", "x"}}}};
  });
  EXPECT_EQ(*m.csp_extra(), json({{"frame-src", {"https://player.kick.com"}}}));  // "tw" is too short
  ctx.store.alterar([](json& c) { c["telinha"]["canais"]["twitch"] = "twitchname"; });
  // The same module object sees the edit without being rebuilt, and the order of origins is fixed
  // by platform, not by the order in the store.
  EXPECT_EQ(*m.csp_extra(), json({{"frame-src", {"https://player.twitch.tv", "https://player.kick.com"}}}));

  // TikTok alone: on, no frames; stored values of other types read as the table says.
  ctx.store.alterar([](json& c) {
    c["telinha"] = {{"ativa", "sim"}, {"canais", {{"tiktok", "perfil"}}}, {"mudo", "sim"}, {"vertical", 1},
                    {"plataforma", "youtube"}};
  });
  // The status line is written once, at construction, so a second module is needed to see it
  // change; `back()` skips the line left by the first.
  T::Modulo ligado(*ctx.ctx);
  EXPECT_EQ(ctx.console_().back(), "Telinha da live: LIGADA");
  const json e2 = *ligado.estado();
  EXPECT_EQ(e2["ativa"], true);
  // YouTube is the stored platform but has no channel, so the state falls back to TikTok, the one
  // that does.
  EXPECT_EQ(e2["plataforma"], "tiktok");
  EXPECT_EQ(e2["mudo"], true);
  EXPECT_EQ(e2["vertical"], false);
  EXPECT_EQ(*ligado.csp_extra(), json({{"frame-src", json::array()}}));
  EXPECT_EQ(e2["frame_hosts"], json::array());
}

TEST_F(TelinhaModulo, Salvar) {
  T::Modulo m(*ctx.ctx);
  struct Caso {
    json corpo;
    json resposta;
  };
  const std::string dica_kick = T::dica("kick");
  // Posted values are checked strictly: 1 and "true" are refused for `ativa`, although a stored
  // "sim" reads as on. In the row with two channels the valid Twitch name must not be saved when
  // the Kick one fails.
  const Caso recusas[] = {
      {{{"ativa", true}}, {{"ok", false}, {"erro", "Coloque o seu canal primeiro."}}},
      {{{"ativa", 1}}, {{"ok", false}, {"erro", "Valor inválido."}}},
      {{{"ativa", "true"}}, {{"ok", false}, {"erro", "Valor inválido."}}},
      {{{"canais", "meucanal"}}, {{"ok", false}, {"erro", "Valor inválido."}}},
      {{{"canais", {{"twitch", "meucanal"}, {"kick", "não dá"}}}}, {{"ok", false}, {"erro", dica_kick}, {"plat", "kick"}}},
      {{{"plataforma", "Twitch"}}, {{"ok", false}, {"erro", "Valor inválido."}}},
      {{{"mudo", "sim"}}, {{"ok", false}, {"erro", "Valor inválido."}}},
  };
  const json antes = ctx.cfg();
  for (const auto& c : recusas) EXPECT_EQ(*m.api_post("config", c.corpo), c.resposta) << c.corpo.dump();
  // Refusals leave the settings exactly as they were and do not even trigger a save.
  EXPECT_EQ(ctx.cfg(), antes);
  EXPECT_EQ(ctx.salvos(), 0);

  // The channel and the switch arrive together: the new channel counts when `ativa` is checked, or
  // this would be refused like the first row above.
  EXPECT_EQ(*m.api_post("config", {{"canais", {{"twitch", " twitch.tv/MeuCanal "}}}, {"ativa", true}}), json({{"ok", true}}));
  EXPECT_EQ(guardado()["canais"]["twitch"], "meucanal");
  EXPECT_EQ(guardado()["ativa"], true);
  // An unknown key is ignored, and a platform may be chosen before it has a channel.
  EXPECT_EQ(*m.api_post("config", {{"plataforma", "tiktok"}, {"outra", 1}}), json({{"ok", true}}));
  EXPECT_EQ(guardado()["plataforma"], "tiktok");
  EXPECT_EQ(*m.api_post("config", json::array()), json({{"ok", true}}));  // not an object: empty, saved unchanged

  // Clearing the last channel leaves `ativa` stored: wanted on, effectively off.
  EXPECT_EQ(*m.api_post("config", {{"canais", {{"twitch", "   "}}}}), json({{"ok", true}}));
  const json e = *m.estado();
  // `quer_ativa` is the stored wish, while `ativa` also requires a usable channel.
  EXPECT_EQ(e["quer_ativa"], true);
  EXPECT_EQ(e["ativa"], false);
  EXPECT_EQ(*m.csp_extra(), json::object());
  EXPECT_FALSE(m.api_post("outra", json::object()));

  // A hand-edited value that no longer cleans reads empty, and the next save of channels writes it empty.
  ctx.store.alterar([](json& c) { c["telinha"]["canais"] = {{"kick", "<script>"}}; });
  EXPECT_EQ((*m.estado())["canais"]["kick"], "");
  // Only Twitch is posted, yet the stored Kick value is cleaned and written back as well.
  m.api_post("config", {{"canais", {{"twitch", "abc"}}}});
  EXPECT_EQ(guardado()["canais"]["kick"], "");
  // The five accepted posts already reach this bound, whether or not direct edits of the store
  // count as saves.
  EXPECT_GE(ctx.salvos(), 5);
}

// The panel state follows from the settings alone: its version stands while they do, and moves
// with each save of the panel and each change of the store.
TEST_F(TelinhaModulo, VersaoDoEstadoSegueAsConfiguracoes) {
  T::Modulo m(*ctx.ctx);
  // The changes run in this order on one store, each starting from what the previous one left.
  const std::function<void()> mudancas[] = {
      [&] { EXPECT_EQ(*m.api_post("config", {{"canais", {{"twitch", "meucanal"}}}, {"ativa", true}}), json({{"ok", true}})); },
      [&] { EXPECT_EQ(*m.api_post("config", {{"mudo", false}}), json({{"ok", true}})); },
      [&] { ctx.store.alterar([](json& c) { c["telinha"]["plataforma"] = "kick"; c["telinha"]["canais"]["kick"] = "outro_canal"; }); },
  };
  for (const auto& mudar : mudancas) {
    const auto v0 = m.versao_estado();
    const json e0 = *m.estado();
    // Without a value, two empty versions would compare equal and the stability check below would
    // prove nothing.
    ASSERT_TRUE(v0.has_value());
    EXPECT_EQ(m.versao_estado(), v0);
    EXPECT_EQ(*m.estado(), e0);
    mudar();
    // The state must really differ after the change; otherwise a moving version would say nothing
    // about what the panel shows.
    EXPECT_NE(*m.estado(), e0);
    EXPECT_NE(m.versao_estado(), v0);
  }
}

}  // namespace
