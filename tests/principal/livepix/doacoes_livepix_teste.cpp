/*
 * Checks how LivePix replies turn into donations, in three stages: text and list normalisation on
 * plain JSON, fetching from a fake server, and pairing each message with the payment of the same
 * donation. Fetching returns both lists unmerged, with ids prefixed by their source ("m:" or
 * "p:"); merging is a separate step that works on such items. Pairing keeps a memory of recent
 * donations in shared state and measures time on the test clock, so its scenarios clear that
 * memory and move the clock themselves.
 */
#include "principal/livepix/doacoes_livepix.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/cliente_livepix.hpp"
#include "tests/principal/apoio/apoio_livepix.hpp"
#include "apoio/wine.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

class LivePixDoacoes : public teste_lp::AmbienteLivePix {};

TEST_F(LivePixDoacoes, TextoSeguroComoOPythonLimpa) {
  std::ifstream f(std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "livepix" / "texto_seguro.json");
  const Json tabela = Json::parse(f);
  // Guards against a truncated fixture: with few or no cases the loop below would pass while
  // checking almost nothing.
  ASSERT_GT(tabela["casos"].size(), 60u);
  for (const auto& c : tabela["casos"])
    EXPECT_EQ(lpx::_lp_texto_seguro(c["entrada"], c["n"].get<std::size_t>()), c["saida"].get<std::string>())
        << c["entrada"] << " " << c["n"];
  // Any value is taken as text.
  EXPECT_EQ(lpx::_lp_texto_seguro(Json(12.5), 24), "12.5");
}

TEST_F(LivePixDoacoes, ListasEmTodasAsFormas) {
  // Each entry covers one fallback or rejection. The id comes from `id`, then `reference`, then
  // `proof`; the entry with only an amount has none of them and is dropped, as is the bare string.
  // An amount that is a list still yields an item, worth 0.
  const Json itens = Json::parse(R"([
    {"id":"abc","amount":1000,"username":"Ana","message":"Oi\nTudo bem","createdAt":"2024-01-01T10:00:00Z"},
    {"reference":"r-2","amount":"1005","name":"nome de trinta caracteres aqui!","currency":"USD"},
    {"proof":"pf-3","nickname":"\"\\\\\"","flagged":true},
    {"amount":500},
    "texto",
    {"id":"x4","amount":[1],"message":"§cvermelho"}
  ])");
  // Amounts arrive in cents, as number or text: "1005" becomes 10.05. The 31-character name is cut
  // to 24, a line break in a message becomes a space, and "§c" disappears together with its colour
  // letter.
  const Json esperado = Json::parse(R"([
    {"id":"p:abc","fonte":"p","valor":10.0,"nome":"Ana","msg":"Oi Tudo bem","criado":"2024-01-01T10:00:00Z","moeda":"BRL","sinalizada":false},
    {"id":"p:r-2","fonte":"p","valor":10.05,"nome":"nome de trinta caractere","msg":"","criado":"","moeda":"USD","sinalizada":false},
    {"id":"p:pf-3","fonte":"p","valor":0.0,"nome":"","msg":"","criado":"","moeda":"BRL","sinalizada":true},
    {"id":"p:x4","fonte":"p","valor":0.0,"nome":"","msg":"vermelho","criado":"","moeda":"BRL","sinalizada":false}
  ])");
  // The same list must be found directly under `data`, under `data.items`, under `data.results`
  // when `items` is empty, and as a bare array.
  for (const Json& resposta : {Json{{"data", itens}}, Json{{"data", {{"items", itens}}}},
                               Json{{"data", {{"items", Json::array()}, {"results", itens}}}}, itens})
    EXPECT_EQ(lpx::livepix_itens(resposta, "p"), esperado) << resposta.dump().substr(0, 40);
  // A top-level `items` without `data` is not a recognised shape and gives an empty array, not an
  // error.
  EXPECT_EQ(lpx::livepix_itens(Json{{"items", itens}}, "p"), Json::array());
  // A `data` object that is one item.
  EXPECT_EQ(lpx::livepix_itens(Json{{"data", {{"id", 7}, {"amount", 250}}}}, "m")[0]["id"], "m:7");
  // The name and message that may be shown.
  EXPECT_EQ(lpx::_lp_doador(esperado[2]), (std::pair<std::string, std::string>{"Alguém", ""}));
  // A name made only of quotes and backslashes has nothing left to show, so the placeholder name
  // replaces it while the message survives.
  EXPECT_EQ(lpx::_lp_doador(Json{{"nome", "\"\\"}, {"msg", "ok"}}), (std::pair<std::string, std::string>{"Alguém", "ok"}));
  // A flagged donation hides both fields, even when the name and message are harmless.
  EXPECT_EQ(lpx::_lp_doador(Json{{"nome", "Bia"}, {"msg", "x"}, {"sinalizada", true}}),
            (std::pair<std::string, std::string>{"Alguém", ""}));
  // Amounts that are not finite numbers cannot reach the panel as NaN.
  for (const Json& v : {Json("nan"), Json("inf"), Json(nullptr), Json("1,5")}) EXPECT_EQ(lpx::_lp_valor(v), 0.0) << v;
  EXPECT_EQ(lpx::_lp_valor(Json(1999)), 19.99);
}

class LivePixBusca : public teste_lp::AmbienteLivePix {
 protected:
  pares::LivePixFalso falso{teste_lp::certificados()};
  Json lp_cfg = lpx::livepix_cfg(Json{{"livepix", {{"client_id", "id"}, {"client_secret", "seg"}}}});
  void SetUp() override {
    AmbienteLivePix::SetUp();
    usar_falso(falso);
  }
  void listas(int mensagens, int pagamentos) {
    falso.mudar([=](pares::LivePixFalso& f) {
      // Captures by copy, because the script is kept by the fake and runs after `listas` has
      // returned.
      f.roteiro = [=](const pares::Pedido& p) -> std::optional<pares::Resposta> {
        const bool m = p.alvo.rfind("/v2/messages", 0) == 0, g = p.alvo.rfind("/v2/payments", 0) == 0;
        // Any other path, such as the token login, falls through to the fake's normal answer, so
        // only the two lists are scripted.
        if (!m && !g) return std::nullopt;
        pares::Resposta r;
        r.status = m ? mensagens : pagamentos;
        r.corpo = R"({"data":[]})";
        return r;
      };
    });
  }
  // Turns one fetch into comparable text. Only LivePixErro is caught; any other exception escapes
  // and fails the test.
  std::string erro() {
    try {
      lpx::livepix_buscar(lp_cfg);
    } catch (const lpx::LivePixErro& e) {
      return e.what();
    }
    return "(sem erro)";
  }
};

TEST_F(LivePixBusca, AsDuasListasComOToken) {
  falso.mudar([](pares::LivePixFalso& f) {
    f.mensagens = Json::parse(R"([{"id":"m1","amount":200,"username":"Ana"}])");
    f.pagamentos = Json::parse(R"([{"id":"p1","amount":200}])");
  });
  Json r = lpx::livepix_buscar(lp_cfg);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["id"], "m:m1");
  EXPECT_EQ(r[1]["id"], "p:p1");
  const auto pedidos = falso.pedidos();
  // The first request is the token login; the lists follow with the token it returned, messages
  // before payments.
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[1].alvo, "/v2/messages?page=1&limit=20");
  EXPECT_EQ(pedidos[1].cabecalhos.at("authorization"), "Bearer tok-livepix-1");
  EXPECT_EQ(pedidos[1].cabecalhos.at("host"), "api.livepix.gg");
  EXPECT_EQ(pedidos[2].alvo, "/v2/payments?page=1&limit=20");
}

TEST_F(LivePixBusca, StatusDasListas) {
  struct Caso {
    int m, p;
    std::string erro;
    std::size_t pedidos_pagamentos;
  };
  // A 401 or 429 on messages stops the fetch before payments is asked, hence the 0. A 403 does
  // not: payments is still tried, and its success hides the messages failure. Only when both are
  // refused with 403 does the permission advice appear; mixed failures list each status.
  const std::vector<Caso> casos = {
      {401, 200, "o LivePix recusou o token (vai tentar entrar de novo)", 0},
      {429, 200, "o LivePix pediu para ir mais devagar (429); vou esperar um pouco", 0},
      {403, 200, "(sem erro)", 1},
      {403, 403,
       "o LivePix não deixou ler as doações (falta permissão). No site do LivePix, na sua aplicação (Configurações > "
       "API), marque as permissões de ler mensagens e pagamentos e conecte de novo.",
       1},
      {403, 500, "não consegui ler as doações (/v2/messages: HTTP 403; /v2/payments: HTTP 500)", 1},
  };
  for (const auto& c : casos) {
    // The cases share one fake, so its record is emptied to make the payment count belong to this
    // case alone.
    falso.limpar_pedidos();
    listas(c.m, c.p);
    EXPECT_EQ(erro(), c.erro) << c.m << "/" << c.p;
    EXPECT_EQ(falso.pedidos_de("/v2/payments").size(), c.pedidos_pagamentos) << c.m << "/" << c.p;
    // A refused token is forgotten, so the next poll logs in again.
    EXPECT_EQ(dados().token.has_value(), c.m != 401) << c.m;
  }
}

TEST_F(LivePixDoacoes, MensagemEPagamentoViramUmaDoacao) {
  auto d = [](const char* id, double v, const char* criado = "") {
    // The source is taken from the id's first letter, so "p1" is a payment and "m1" a message.
    return Json{{"id", id}, {"fonte", std::string(1, id[0])}, {"valor", v}, {"criado", criado}};
  };
  auto ids = [](const Json& r) {
    std::vector<std::string> v;
    for (const auto& x : r) v.push_back(x["id"]);
    return v;
  };
  // One poll: the message stays, the payment is the same donation (diary only).
  EXPECT_EQ(ids(lpx::_lp_parear(Json::array({d("p1", 10.0), d("m1", 10.0)}))), std::vector<std::string>{"m1"});
  EXPECT_EQ(arquivo.back(), "LivePix: p1 de R$ 10,00 é a mesma doação já tratada (mensagem + pagamento)");
  // A payment first, its message 60 s later: handled once; 200 s later it is a new donation.
  lpx::LP().recentes.clear();
  EXPECT_EQ(ids(lpx::_lp_parear(Json::array({d("p2", 7.5)}))), std::vector<std::string>{"p2"});
  relogio->avancar(60);
  EXPECT_TRUE(lpx::_lp_parear(Json::array({d("m2", 7.5)})).empty());
  // Donations remembered by the previous scenario have the same amount and could otherwise pair
  // with this one's.
  lpx::LP().recentes.clear();
  lpx::_lp_parear(Json::array({d("p3", 7.5)}));
  relogio->avancar(200);
  EXPECT_EQ(ids(lpx::_lp_parear(Json::array({d("m3", 7.5)}))), std::vector<std::string>{"m3"});
  // The computer's clock set forward or back in between changes neither: the 180 s follow time as
  // it passes (forward, the message would be handled twice; back, a new donation would be dropped).
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    lpx::LP().recentes.clear();
    lpx::_lp_parear(Json::array({d("p7", 4.0)}));
    // The jump falls between the payment and its message. Measured by the wall clock, the 60 s
    // would look like 3660 s or -3540 s, and the 200 s below like -3400 s after the backward jump.
    relogio->acertar_parede(passo);
    relogio->avancar(60);
    EXPECT_TRUE(lpx::_lp_parear(Json::array({d("m7", 4.0)})).empty());
    lpx::LP().recentes.clear();
    lpx::_lp_parear(Json::array({d("p8", 4.0)}));
    relogio->acertar_parede(passo);
    relogio->avancar(200);
    EXPECT_EQ(ids(lpx::_lp_parear(Json::array({d("m8", 4.0)}))), std::vector<std::string>{"m8"});
  }
  // Two of each pair off one to one; 10.00 and 10.01 never pair; the kept ones come oldest first.
  lpx::LP().recentes.clear();
  // All four cost 5.00, so each payment is absorbed by one message and both messages stay. They
  // come out by `criado` ("1" before "3"), although the input lists m5 first.
  EXPECT_EQ(ids(lpx::_lp_parear(Json::array({d("p4", 5.0, "2"), d("m5", 5.0, "3"), d("p5", 5.0, "1"), d("m4", 5.0, "1")}))),
            (std::vector<std::string>{"m4", "m5"}));
  lpx::LP().recentes.clear();
  EXPECT_EQ(ids(lpx::_lp_parear(Json::array({d("m6", 10.0, "b"), d("p6", 10.01, "a")}))),
            (std::vector<std::string>{"p6", "m6"}));
}

}  // namespace
