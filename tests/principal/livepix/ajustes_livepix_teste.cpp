#include "principal/livepix/ajustes_livepix.hpp"

#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_livepix.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

class LivePixAjustes : public teste_lp::AmbienteLivePix {};

const Json REGRA_PADRAO = Json::parse(
    R"({"nome":"LivePix R$ 2,00","valor":2.0,"modo":"igual","ativa":true,"aviso":true,"acao":"LivePix"})");

TEST_F(LivePixAjustes, ConfiguracaoSobreOsPadroes) {
  cofre = {{"client_secret", "do-cofre"}};
  // No section: the defaults, in their order, with the vault's secret.
  Json p = lpx::livepix_cfg(Json::object());
  std::vector<std::string> chaves;
  for (auto it = p.begin(); it != p.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"ligado", "client_id", "client_secret", "scope", "intervalo_s", "url_oauth",
                                              "url_api", "regras"}));
  EXPECT_EQ(p["client_secret"], "do-cofre");
  EXPECT_EQ(p["url_oauth"], "https://oauth.livepix.gg/oauth2/token");
  EXPECT_EQ(p["regras"], Json::array({REGRA_PADRAO}));
  // Stored values replace the defaults unchanged; unknown keys stay out; the vault's secret wins.
  Json c{{"livepix", {{"intervalo_s", 1}, {"ligado", "sim"}, {"extra", 1}, {"client_secret", "do-config"}}}};
  p = lpx::livepix_cfg(c);
  EXPECT_EQ(p["intervalo_s"], 1);
  EXPECT_EQ(p["ligado"], "sim");
  EXPECT_FALSE(p.contains("extra"));
  EXPECT_EQ(p["client_secret"], "do-cofre");
  // An empty vault (or one that cannot be read) leaves the secret still in config.json.
  cofre = Json::object();
  EXPECT_EQ(lpx::livepix_cfg(c)["client_secret"], "do-config");
  lpx::FONTES_LP().cofre_ler = []() -> Json { throw std::runtime_error("cofre ilegível"); };
  EXPECT_EQ(lpx::livepix_cfg(c)["client_secret"], "do-config");
  // An empty list of rules is kept; a rule list that is not a list holds no rule.
  EXPECT_EQ(lpx::livepix_cfg(Json{{"livepix", {{"regras", Json::array()}}}})["regras"], Json::array());
  EXPECT_EQ(lpx::livepix_cfg(Json{{"livepix", {{"regras", "x"}}}})["regras"], Json::array());
  // A section that is not a map counts as absent; each call gets its own copy.
  Json a = lpx::livepix_cfg(Json{{"livepix", 5}});
  a["regras"].clear();
  EXPECT_EQ(lpx::livepix_cfg(Json{{"livepix", 5}})["regras"].size(), 1u);
}

TEST_F(LivePixAjustes, LimpezaDeUmaRegra) {
  struct Caso {
    const char* entrada;
    const char* saida;  // null: dropped
  };
  const Caso casos[] = {
      {R"({"valor":2.5})", R"({"nome":"R$ 2,50","valor":2.5,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {R"({"valor":"10"})", R"({"nome":"R$ 10,00","valor":10.0,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {R"({"valor":"2,5"})", nullptr},
      {R"({"valor":[1]})", nullptr},
      {R"({"valor":-5,"nome":"x"})", R"({"nome":"x","valor":0.0,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {R"({"valor":3,"expulsar":true})",
       R"({"nome":"R$ 3,00","valor":3.0,"modo":"igual","ativa":true,"aviso":true,"acao":"LivePix"})"},
      {R"({"valor":3,"excluir_mundo":1,"acao":"Outra"})",
       R"({"nome":"R$ 3,00","valor":3.0,"modo":"igual","ativa":true,"aviso":true,"acao":"Outra"})"},
      {R"({"valor":4,"nome":"O FIM DO MUNDO chegou"})",
       R"({"nome":"R$ 4,00","valor":4.0,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {R"({"valor":1,"modo":"Minimo"})", R"({"nome":"R$ 1,00","valor":1.0,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {R"({"valor":1,"modo":" minimo"})", R"({"nome":"R$ 1,00","valor":1.0,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {R"({"valor":1,"modo":"minimo","ativa":null,"aviso":"false"})",
       R"({"nome":"R$ 1,00","valor":1.0,"modo":"minimo","ativa":false,"aviso":true,"acao":""})"},
      {R"({"valor":false})", R"({"nome":"R$ 0,00","valor":0.0,"modo":"igual","ativa":true,"aviso":true,"acao":""})"},
      {"5", nullptr},
      {R"("regra")", nullptr},
  };
  for (const auto& c : casos) {
    auto r = lpx::_lp_regra_limpa(Json::parse(c.entrada));
    if (!c.saida) {
      EXPECT_FALSE(r) << c.entrada;
      continue;
    }
    ASSERT_TRUE(r) << c.entrada;
    EXPECT_EQ(*r, Json::parse(c.saida)) << c.entrada;
  }
  // A name of 70 characters keeps its first 60; an action of 90, its first 80.
  auto r = lpx::_lp_regra_limpa(Json{{"valor", 1}, {"nome", std::string(70, 'n')}, {"acao", std::string(90, 'a')}});
  EXPECT_EQ((*r)["nome"], std::string(60, 'n'));
  EXPECT_EQ((*r)["acao"], std::string(80, 'a'));
  // In the settings, dropped entries go and the others keep their order.
  Json p = lpx::livepix_cfg(Json{{"livepix", {{"regras", Json::parse(R"([{"valor":1},7,{"valor":"x"},{"valor":2}])")}}}});
  ASSERT_EQ(p["regras"].size(), 2u);
  EXPECT_EQ(p["regras"][0]["valor"], 1.0);
  EXPECT_EQ(p["regras"][1]["valor"], 2.0);
}

TEST_F(LivePixAjustes, SegredoDoConfigVaiParaOCofre) {
  Json cfg{{"jogador", "x"}, {"livepix", {{"client_id", "id-1"}, {"client_secret", "  " + std::string(210, 's') + " "}}}};
  lpx::livepix_migrar(cfg);
  EXPECT_EQ(cofre["client_secret"], std::string(200, 's'));
  EXPECT_FALSE(cfg["livepix"].contains("client_secret"));
  ASSERT_EQ(salvos.size(), 1u);
  EXPECT_EQ(salvos[0], cfg);
  EXPECT_EQ(console.back(),
            "LivePix: o Client Secret foi movido para o cofre criptografado (livepix.seguro) e apagado do config.json.");
  // The next start has nothing to move.
  lpx::livepix_migrar(cfg);
  EXPECT_EQ(salvos.size(), 1u);
  // Only blanks: the vault's secret becomes empty and the key leaves config.json.
  Json brancos{{"livepix", {{"client_secret", "   "}}}};
  lpx::livepix_migrar(brancos);
  EXPECT_EQ(cofre["client_secret"], "");
  EXPECT_FALSE(brancos["livepix"].contains("client_secret"));
  // A vault that cannot be written: config.json keeps the secret, said at every start.
  cofre_quebrado = true;
  Json fica{{"livepix", {{"client_secret", "abc123"}}}};
  for (int i = 0; i < 2; ++i) {
    lpx::livepix_migrar(fica);
    EXPECT_EQ(fica["livepix"]["client_secret"], "abc123");
    EXPECT_EQ(console.back(),
              "Aviso: não consegui criptografar o Client Secret do LivePix (cofre sem proteção). Ele continua no "
              "config.json.");
  }
  EXPECT_EQ(salvos.size(), 2u);
}

TEST_F(LivePixAjustes, GuardaDeEnderecos) {
  const std::pair<const char*, bool> casos[] = {
      {"https://livepix.gg/x", true},
      {"https://api.livepix.gg", true},
      {"HTTPS://API.LIVEPIX.GG/v2", true},
      {"https://user:pw@oauth.livepix.gg:8443/oauth2/token", true},
      {"https://a.b.livepix.gg/?q=1", true},
      {"https://evillivepix.gg/", false},
      {"https://livepix.gg.evil.com/", false},
      {"https://evil.com/livepix.gg", false},
      {"https://evil.com?.livepix.gg", false},
      {"https://evil.com#.livepix.gg", false},
      {"https://evil.com\\@api.livepix.gg/", false},
      {"https://api.livepix.gg@evil.com/", false},
      {"http://api.livepix.gg/", false},
      {"wss://pubsub.livepix.gg/ws", false},
      {"api.livepix.gg/v2", false},
      {"", false},
      {"https://api.livepix.gg:99999/", false},
      {"https://api.livepix.gg /", false},
      {"https://[::1]/", false},
  };
  for (const auto& [url, ok] : casos) EXPECT_EQ(lpx::_lp_url_ok(url), ok) << url;
  EXPECT_FALSE(lpx::_lp_url_ok(Json()));
  EXPECT_FALSE(lpx::_lp_url_ok(Json(42)));
}

TEST_F(LivePixAjustes, DinheiroEmReais) {
  const std::pair<double, const char*> casos[] = {{0.5, "R$ 0,50"},   {1234.5, "R$ 1.234,50"}, {0, "R$ 0,00"},
                                                  {1000000, "R$ 1.000.000,00"}, {-1234.5, "R$ -1.234,50"},
                                                  {999.999, "R$ 1.000,00"}, {2.675, "R$ 2,67"}};
  for (const auto& [v, t] : casos) EXPECT_EQ(lpx::_brl(v), t) << v;
}

TEST_F(LivePixAjustes, RegistroDoLivePixEmAnel) {
  for (int i = 1; i <= 81; ++i) lpx::_lp_log("linha " + std::to_string(i), i == 81 ? "erro" : "info", Json{{"valor", i}});
  const auto d = dados();
  ASSERT_EQ(d.logs.size(), 80u);
  EXPECT_EQ(d.logs.front()["m"], "linha 2");
  EXPECT_EQ(d.logs.back(), (Json{{"t", relogio->parede()}, {"m", "linha 81"}, {"nivel", "erro"}, {"valor", 81}}));
  ASSERT_EQ(console.size(), 81u);
  EXPECT_EQ(console.back(), "[LivePix] linha 81");
}

}  // namespace
