// The floating-chat event record, its samples and the platform-events converter; the floating-chat
// settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "nucleo/json.hpp"
#include "programa/chat/eventos_chat.hpp"
#include "programa/chat/eventos_fontes.hpp"
#include "programa/chat/flutuante_cfg.hpp"
#include "plataforma/sistema.hpp"

namespace ec = programa::eventos_chat;
namespace ef = programa::eventos_fontes;
namespace fc = programa::flutuante_cfg;
using nucleo::json;

// novo fills in all 16 fields whatever it is given, so readers can index any key. Extras are
// cleaned one by one over those blanks, and a bad one falls back to its blank instead of failing
// the call.
TEST(EventoChat, NovoCompletoELimpo) {
  const json e = ec::novo("tiktok", "entrou", json::object());
  EXPECT_EQ(e, (json{{"p", "tiktok"}, {"tipo", "entrou"}, {"n", ""}, {"av", ""}, {"qtd", 0}, {"moedas", 0},
                     {"valor", ""}, {"item", ""}, {"img", ""}, {"x", ""}, {"sub", ""}, {"meses", 0},
                     {"tier", ""}, {"para", ""}, {"k", ""}, {"teste", false}}));
  // One bad value per rule: 50 letters are cut to 40, a newline with spaces becomes one space, an
  // http picture is dropped while https stays, and 50000000 is capped. The number 1 does not count
  // as true for teste, and a p among the extras cannot replace the p argument.
  const json f = ec::novo("twitch", "sub", {{"n", std::string(50, 'n')}, {"para", "um\n  dois"},
                                            {"av", "http://a.com/x.png"}, {"img", "https://a.com/x.png"},
                                            {"moedas", 50000000}, {"desconhecido", 1}, {"teste", 1},
                                            {"p", "kick"}});
  EXPECT_EQ(f["n"], std::string(40, 'n'));
  EXPECT_EQ(f["para"], "um dois");
  EXPECT_EQ(f["av"], "");
  EXPECT_EQ(f["img"], "https://a.com/x.png");
  EXPECT_EQ(f["moedas"], ec::MAX_QTD);
  EXPECT_EQ(f["teste"], false);
  EXPECT_EQ(f["p"], "twitch");
  EXPECT_FALSE(f.contains("desconhecido"));
  EXPECT_EQ(f.size(), 16u);
  EXPECT_EQ(ec::novo("kick", "gorjeta", {{"teste", true}, {"av", "javascript:alert(1)"}})["teste"], true);

  // Text of digits is read as a number and fractions are cut, so 2.9 gives 2. Booleans, null,
  // arrays, NaN and infinity give 0, yet digits too long for 64 bits give the cap, not 0.
  const std::vector<std::pair<json, std::int64_t>> qtds = {
      {"12", 12}, {-5, 0}, {2.9, 2}, {true, 0}, {20000000, 10000000}, {json::array(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
      {"99999999999999999999999", 10000000}, {nullptr, 0}};
  for (const auto& [v, esperado] : qtds) EXPECT_EQ(ec::limite(&v), esperado) << v.dump();
}

TEST(EventoChat, ValidoExemplosEMostrar) {
  EXPECT_FALSE(ec::valido(json::array()));
  EXPECT_FALSE(ec::valido(ec::novo("tiktok", "gift", json::object())));
  // Platform names are case-sensitive: the type is a good one here, so only the capitals make it
  // fail.
  EXPECT_FALSE(ec::valido(ec::novo("TikTok", "presente", json::object())));
  EXPECT_FALSE(ec::valido(json{{"p", "tiktok"}}));
  EXPECT_TRUE(ec::valido(ec::novo("kick", "gorjeta", json::object())));

  const auto ex = ec::exemplos();
  // The 14 samples have 14 different names and between them use 10 types, the same number as the
  // show/hide switches below. A new type changes these counts together.
  ASSERT_EQ(ex.size(), 14u);
  std::set<std::string> tipos, nomes;
  for (const auto& e : ex) {
    EXPECT_TRUE(ec::valido(e));
    EXPECT_EQ(e["teste"], true);
    EXPECT_EQ(e["k"], "");
    tipos.insert(e["tipo"]);
    nomes.insert(e["n"]);
  }
  EXPECT_EQ(tipos.size(), 10u);
  EXPECT_EQ(nomes.size(), 14u);

  const json m = ec::MOSTRAR_PADRAO();
  ASSERT_EQ(m.size(), 10u);
  // Every kind is shown by default except curtida and entrou.
  for (const auto& [k, v] : m.items()) EXPECT_EQ(v, !(k == "curtida" || k == "entrou")) << k;
}

TEST(EventoChat, DePlataforma) {
  // The name is present but anon is true, so it must come out empty. The numeric id 7 becomes the
  // key "ep-7"; text ids get the same prefix.
  const json sub = {{"p", "twitch"}, {"tipo", "sub"}, {"anon", true}, {"n", "Oculto"}, {"sub", "presenteou"},
                    {"qtd", 5}, {"id", 7}, {"teste", 1}, {"tier", "Tier 1"}, {"para", ""}};
  const auto e = ec::de_plataforma(sub);
  // ASSERT stops the test here, because dereferencing an empty optional below would be undefined
  // behaviour.
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["n"], "");
  EXPECT_EQ((*e)["k"], "ep-7");
  EXPECT_EQ((*e)["qtd"], 5);
  EXPECT_EQ((*e)["sub"], "presenteou");
  EXPECT_EQ((*e)["tier"], "Tier 1");
  EXPECT_EQ((*e)["teste"], false);
  const auto f = ec::de_plataforma(json{{"p", "youtube"}, {"tipo", "seguir"}, {"n", "Ana"}, {"id", "abc"}});
  ASSERT_TRUE(f);
  // No sub was given, so a follow gets "novo"; the "presenteou" above was kept.
  EXPECT_EQ((*f)["sub"], "novo");
  EXPECT_EQ((*f)["k"], "ep-abc");
  EXPECT_EQ((*f)["n"], "Ana");
  // tiktok is a valid p for novo and valido, but this converter refuses it, as it does a twitch
  // raid. Refusal is an empty optional, not an exception.
  EXPECT_FALSE(ec::de_plataforma(json{{"p", "tiktok"}, {"tipo", "sub"}}));
  EXPECT_FALSE(ec::de_plataforma(json{{"p", "twitch"}, {"tipo", "raid"}}));
  EXPECT_FALSE(ec::de_plataforma(json::array()));

  // The platform-events module turns its kept items into floating-chat events.
  const json quadro = {{"event", {{"source", "Kick"}, {"type", "MassGiftSubscription"}}},
                       {"data", {{"user", {{"name", "Chuva"}}}, {"recipients", json::array({1, 2, 3})}}}};
  // No count is sent in this frame: the quantity 3 comes from the length of recipients. The id is
  // added by hand afterwards since the key "ep-3" is built from it.
  auto item = ef::normalizar_evento(quadro);
  ASSERT_TRUE(item);
  (*item)["id"] = 3;
  const auto g = ec::de_plataforma(*item);
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["qtd"], 3);
  EXPECT_EQ((*g)["n"], "Chuva");
  EXPECT_EQ((*g)["k"], "ep-3");
}

TEST(EventosFontes, AssinaturasETabelas) {
  const auto& a = ef::ASSINATURAS_EVENTOS();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].second.size(), 6u);
  EXPECT_EQ(a[1].second.back(), "StatisticsUpdated");
  EXPECT_EQ(ec::ASSINATURAS_EXTRA()[1].second, (std::vector<std::string>{"SuperChat", "SuperSticker"}));
  // The text "true" does not count as Prime here, so subTier decides and 2000 reads as "Tier 2".
  EXPECT_EQ(ef::tier(json{{"isPrime", "true"}, {"subTier", "2000"}}), "Tier 2");
  EXPECT_EQ(ef::limite(nullptr, 1), 1);
  // The user may be plain text as well as an object with a name, as in the gift frame above.
  EXPECT_EQ(ef::quem(json{{"user", "Texto Direto"}}, {"user"}), "Texto Direto");
}

// --- floating-chat settings -----------------------------------------------------------------------

TEST(FlutuanteCfg, PadraoECopiasFrescas) {
  // Null or an array in place of the settings gives the full defaults. The copy is then changed to
  // show that PADRAO hands out values which do not share state with it.
  json a = fc::limpar_config(nullptr);
  EXPECT_EQ(a, fc::PADRAO());
  EXPECT_EQ(fc::limpar_config(json::array({1})), fc::PADRAO());
  a["tema"]["fundo"] = "#000000";
  a["mostrar"]["presente"] = false;
  EXPECT_EQ(fc::PADRAO()["tema"]["fundo"], "#14101f");
  EXPECT_EQ(fc::PADRAO()["mostrar"]["presente"], true);
  EXPECT_EQ(fc::PADRAO().size(), 24u);
#ifdef _WIN32
  // The blur is on by default from Windows 11 (build 22000) on, as this PC's build says.
  const auto build = plataforma::build_do_windows();
  ASSERT_TRUE(build);
  EXPECT_EQ(fc::PADRAO()["desfoque"], *build >= 22000) << *build;
#else
  EXPECT_EQ(fc::PADRAO()["desfoque"], true);  // no Windows build to read: the fallback
#endif
  // The build is passed in, so the threshold is checked the same on any machine. An unknown build
  // counts as on.
  EXPECT_TRUE(fc::desfoque_para_build(22000));
  EXPECT_FALSE(fc::desfoque_para_build(19045));
  EXPECT_TRUE(fc::desfoque_para_build(std::nullopt));
}

TEST(FlutuanteCfg, RegrasPorChave) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    const char* chave;
    json v;
    json esperado;
  };
  // Each row is cleaned alone, so a refused value shows the default. Numbers out of range are
  // clamped (w to 280..1800), but text, booleans, NaN and infinity are refused. Halves go to the
  // even neighbour: 400.5 gives 400, 401.5 gives 402. sumir_s takes only listed whole numbers: 45
  // and even 15.0 fall to 0.
  const std::vector<Caso> casos = {
      {"w", 400.5, 400},        {"w", 401.5, 402},      {"w", 5000, 1800},     {"w", 100, 280},
      {"w", "500", 400},        {"w", true, 400},       {"x", nan, 60},        {"x", inf, 60},
      {"x", -9999, -3000},      {"opacidade", 0.1, 0.3}, {"opacidade", 2, 1.0}, {"opacidade", 0.456, 0.46},
      {"opacidade", "0.5", 0.9}, {"opacidade", nan, 0.9}, {"opacidade", true, 0.9},
      {"sumir_s", 45, 0},       {"sumir_s", 15, 15},    {"sumir_s", 15.0, 0},  {"sumir_s", true, 0},
      {"fundo", "transparente", "vidro"}, {"fundo", "escuro", "escuro"}, {"fundo", "roxo", "vidro"},
      {"idioma", "es", "es"},   {"idioma", "fr", "pt"}, {"negrito", 1, false}, {"negrito", true, true},
      {"geo_rev", 1000000, 999999}, {"contorno", 2.5, 2},
  };
  for (const auto& c : casos) {
    const json r = fc::limpar_config(json{{c.chave, c.v}});
    EXPECT_EQ(r[c.chave], c.esperado) << c.chave << " = " << nucleo::dumps(c.v);
  }
  const json r = fc::limpar_config(json{{"misspelt", 1}, {"fonte", 20}});
  EXPECT_FALSE(r.contains("misspelt"));
  // base then novo: a bad value in novo keeps what base gave.
  EXPECT_EQ(fc::limpar_config(json{{"fonte", "grande"}}, json{{"fonte", 20}})["fonte"], 20);
  // The new settings are the first argument and the base is the second, so 30 wins over 20. When
  // neither holds a good value, the default 16 remains.
  EXPECT_EQ(fc::limpar_config(json{{"fonte", 30}}, json{{"fonte", 20}})["fonte"], 30);
  EXPECT_EQ(fc::limpar_config(json::object(), json{{"fonte", "x"}})["fonte"], 16);
}

TEST(FlutuanteCfg, TemaMostrarGeometriaEOpacidade) {
  // Colours are judged one at a time: the first is trimmed and lower-cased, "red" leaves the
  // base's #111111, and the short "#abc" has no base value, so the default stays. Unknown names
  // are dropped.
  json t = fc::limpar_config(json{{"tema", {{"fundo", "  #ABCDEF "}, {"texto", "red"}, {"acento", "#abc"},
                                            {"novo", "#123456"}}}},
                             json{{"tema", {{"texto", "#111111"}}}})["tema"];
  EXPECT_EQ(t["fundo"], "#abcdef");
  EXPECT_EQ(t["texto"], "#111111");
  EXPECT_EQ(t["acento"], "#7c4dff");
  EXPECT_FALSE(t.contains("novo"));
  EXPECT_EQ(t.size(), 12u);
  // A tema that is not an object is ignored whole, and the base's colours survive.
  EXPECT_EQ(fc::limpar_config(json{{"tema", "escuro"}}, json{{"tema", {{"ok", "#000000"}}}})["tema"]["ok"],
            "#000000");

  // Only real booleans switch a kind: "sim" keeps the base's true. Kinds named in neither argument
  // keep their default.
  const json m = fc::limpar_config(json{{"mostrar", {{"curtida", "sim"}, {"raid", false}, {"xyz", true}}}},
                                   json{{"mostrar", {{"curtida", true}}}})["mostrar"];
  EXPECT_EQ(m["curtida"], true);
  EXPECT_EQ(m["raid"], false);
  EXPECT_EQ(m["presente"], true);
  EXPECT_FALSE(m.contains("xyz"));
  EXPECT_EQ(m.size(), 10u);

  EXPECT_FALSE(fc::geometria_razoavel(1920, 1080));
  EXPECT_TRUE(fc::geometria_razoavel(1100, 1100));
  // A side that is null or text does not fail the check by itself, and "1920" is not read as a
  // number.
  EXPECT_TRUE(fc::geometria_razoavel(nullptr, 800));
  EXPECT_FALSE(fc::geometria_razoavel(true, 1200));
  EXPECT_TRUE(fc::geometria_razoavel("1920", 500));

  const json cfg = fc::PADRAO();
  // The true flag gives 100 whatever the opacity is. Otherwise "escuro" gives 98 despite the
  // default opacity of 0.9, while the default background and "letras" follow the opacity: 0.3
  // gives 30.
  EXPECT_EQ(fc::porcento_da_janela(cfg, true), 100);
  EXPECT_EQ(fc::porcento_da_janela(fc::limpar_config(json{{"fundo", "escuro"}})), 98);
  EXPECT_EQ(fc::porcento_da_janela(cfg), 90);
  EXPECT_EQ(fc::porcento_da_janela(fc::limpar_config(json{{"fundo", "letras"}, {"opacidade", 0.3}})), 30);
  // Settings that skipped limpar_config still work: 5 is held to 100 percent, and a missing
  // opacity counts as 0.9.
  EXPECT_EQ(fc::porcento_da_janela(json{{"opacidade", 5}}), 100);
  EXPECT_EQ(fc::porcento_da_janela(json::object()), 90);
}
