#include "principal/livepix/cliente_livepix.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "nucleo/de_fora.hpp"
#include "pares/livepix_falso.hpp"
#include "principal/livepix/ajustes_livepix.hpp"
#include "principal/livepix/wss_livepix.hpp"
#include "tests/principal/apoio/apoio_livepix.hpp"
#include "apoio/wine.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

class LivePixLogin : public teste_lp::AmbienteLivePix {
 protected:
  pares::LivePixFalso falso{teste_lp::certificados()};
  void SetUp() override {
    AmbienteLivePix::SetUp();
    usar_falso(falso);
  }
  Json lp_cfg(const Json& extra = Json::object()) {
    Json s{{"client_id", "id-1"}, {"client_secret", "seg-1"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    return lpx::livepix_cfg(Json{{"livepix", s}});
  }
  // Every token request answers this.
  void token_responde(int status, const std::string& corpo) {
    falso.mudar([=](pares::LivePixFalso& f) {
      f.roteiro = [=](const pares::Pedido& p) -> std::optional<pares::Resposta> {
        if (p.alvo != "/oauth2/token") return std::nullopt;
        pares::Resposta r;
        r.status = status;
        r.corpo = corpo;
        r.tipo = "application/json";
        return r;
      };
    });
  }
  std::vector<std::string> formularios() {
    std::vector<std::string> r;
    for (const auto& p : falso.pedidos_de("/oauth2/token")) r.push_back(p.corpo);
    return r;
  }
  std::string erro_do_login(const Json& cfg) {
    try {
      lpx::livepix_token(cfg);
    } catch (const lpx::LivePixErro& e) {
      bruto = e.what();
      return nucleo::sem_marcas_de_fora(bruto);
    }
    return "(sem erro)";
  }
  std::string bruto;  // the last error as thrown, marks and all
};

const std::string FORM = "grant_type=client_credentials&client_id=id-1&client_secret=seg-1";
const std::string CONFIRA = "Confira o Client ID e o Client Secret (no site do LivePix: Configurações > API).";

TEST_F(LivePixLogin, PermissoesTentadasEmOrdemSoComInvalidScope) {
  token_responde(400, R"({"error":"invalid_scope","error_description":"escopo X inválido"})");
  EXPECT_EQ(erro_do_login(lp_cfg()), "o LivePix recusou o login (escopo X inválido). " + CONFIRA);
  // LivePix's words travel marked, so the line they reach is filed by the program's own.
  EXPECT_EQ(bruto, "o LivePix recusou o login (" + nucleo::de_fora("escopo X inválido") + "). " + CONFIRA);
  EXPECT_EQ(formularios(), (std::vector<std::string>{FORM + "&scope=payments%3Aread+messages%3Aread",
                                                     FORM + "&scope=payments%3Aread", FORM + "&scope=messages%3Aread",
                                                     FORM + "&scope=account%3Aread+wallet%3Aread", FORM}));
  EXPECT_FALSE(dados().bloqueio);
  const auto p = falso.pedidos_de("/oauth2/token").front();
  EXPECT_EQ(p.metodo, "POST");
  EXPECT_EQ(p.cabecalhos.at("user-agent"), "brovanel/1.0");
  EXPECT_EQ(p.cabecalhos.at("accept"), "application/json");
  EXPECT_EQ(p.cabecalhos.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(p.cabecalhos.count("authorization"), 0u);
  EXPECT_EQ(p.cabecalhos.at("host"), "oauth.livepix.gg");
}

TEST_F(LivePixLogin, RespostasDoServicoDeToken) {
  const std::string BLOQUEIO = " Não vou tentar de novo sozinho (para não arriscar a sua conta do LivePix): confira os "
                               "dados e clique em “Tentar de novo”.";
  const std::string DEVAGAR = "o LivePix pediu para ir mais devagar. Não vou insistir sozinho: espere uns minutos e "
                              "clique em “Tentar de novo”.";
  struct Caso {
    int status;
    std::string corpo, erro;
    bool bloqueia;
    std::size_t pedidos;
  };
  const std::vector<Caso> casos = {
      {429, "{}", DEVAGAR, true, 1},
      {401, R"({"error":"invalid_scope"})", "o LivePix recusou o login (invalid_scope). " + CONFIRA, false, 5},
      {400, R"({"error":"invalid_client"})", "o LivePix recusou o login (invalid_client). " + CONFIRA + BLOQUEIO, true, 1},
      {403, "não é json", "o LivePix recusou o login (HTTP 403). " + CONFIRA + BLOQUEIO, true, 1},
      {418, R"({"message":"App UNAUTHORIZED here"})",
       "o LivePix recusou o login (App UNAUTHORIZED here). " + CONFIRA + BLOQUEIO, true, 1},
      {500, "{}", "o LivePix recusou o login (HTTP 500). " + CONFIRA, false, 1},
      {200, R"({"token_type":"bearer"})", "o LivePix recusou o login (HTTP 200). " + CONFIRA, false, 1},
  };
  for (const auto& c : casos) {
    lpx::LP().zerar();
    falso.limpar_pedidos();
    token_responde(c.status, c.corpo);
    EXPECT_EQ(erro_do_login(lp_cfg()), c.erro) << c.status << " " << c.corpo;
    EXPECT_EQ(formularios().size(), c.pedidos) << c.status;
    EXPECT_EQ(dados().bloqueio.has_value(), c.bloqueia) << c.status;
    // Blocked: the next login fails at once with the same words and asks nothing; otherwise it
    // asks again.
    EXPECT_EQ(erro_do_login(lp_cfg()), c.erro);
    EXPECT_EQ(formularios().size(), c.bloqueia ? c.pedidos : 2 * c.pedidos) << c.status;
  }
}

TEST_F(LivePixLogin, TokenReusadoAteUmMinutoAntesDeVencer) {
  struct Caso {
    Json expira;
    double reusa_por;  // seconds during which the token is reused
  };
  const std::vector<Caso> casos = {{3600, 3540.0}, {Json(), 3540.0}, {0, 3540.0}, {"120", 60.0}, {60, 0.0}};
  for (const auto& c : casos) {
    lpx::LP().zerar();
    falso.limpar_pedidos();
    Json corpo{{"access_token", "tok-a"}};
    if (!c.expira.is_null()) corpo["expires_in"] = c.expira;
    token_responde(200, corpo.dump());
    EXPECT_EQ(lpx::livepix_token(lp_cfg()), "tok-a");
    EXPECT_EQ(dados().escopo_ok, "payments:read messages:read");
    if (c.reusa_por > 0) {
      relogio->avancar(c.reusa_por - 0.5);
      lpx::livepix_token(lp_cfg());
      EXPECT_EQ(formularios().size(), 1u) << c.expira;
    }
    relogio->avancar(0.5);
    lpx::livepix_token(lp_cfg());
    EXPECT_EQ(formularios().size(), 2u) << c.expira;
  }
  // The computer's clock set forward or back an hour meanwhile: the token's hour still follows time
  // as it passes (an expired token is not kept, a good one not asked again at every fetch).
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    lpx::LP().zerar();
    falso.limpar_pedidos();
    token_responde(200, R"({"access_token":"tok-c","expires_in":3600})");
    lpx::livepix_token(lp_cfg());
    relogio->acertar_parede(passo);
    relogio->avancar(10);
    lpx::livepix_token(lp_cfg());
    EXPECT_EQ(formularios().size(), 1u);
    relogio->avancar(3531);
    lpx::livepix_token(lp_cfg());
    EXPECT_EQ(formularios().size(), 2u);
  }
}

TEST_F(LivePixLogin, ChaveNovaEntraDeNovoEEscopoLembrado) {
  token_responde(200, R"({"access_token":"tok-b"})");
  lpx::livepix_token(lp_cfg());
  // A scope with blanks around it is another key: a new login, the trimmed scope sent first.
  lpx::livepix_token(lp_cfg({{"scope", " payments:read "}}));
  ASSERT_EQ(formularios().size(), 2u);
  EXPECT_EQ(formularios()[1], FORM + "&scope=payments%3Aread");
  EXPECT_EQ(dados().escopo_ok, "payments:read");
  // The scope that worked is tried first for the same key, even an empty one.
  lpx::LP().d.mudar([](lpx::DadosLivePix& d) {
    d.token.reset();
    d.escopo_ok = "";
  });
  lpx::livepix_token(lp_cfg({{"scope", " payments:read "}}));
  EXPECT_EQ(formularios().back(), FORM);
  // Another client secret: the remembered scope is not the new key's.
  lpx::livepix_token(lp_cfg({{"scope", " payments:read "}, {"client_secret", "seg-2"}}));
  EXPECT_EQ(formularios().back(), "grant_type=client_credentials&client_id=id-1&client_secret=seg-2&scope=payments%3Aread");
}

TEST_F(LivePixLogin, EnderecoDeOutroDominioNaoRecebeNada) {
  for (const char* url : {"https://evil.example/oauth2/token", "http://oauth.livepix.gg/oauth2/token"}) {
    EXPECT_EQ(erro_do_login(lp_cfg({{"url_oauth", url}})),
              std::string("endereço do LivePix recusado (precisa ser https://*.livepix.gg): ") + url);
  }
  EXPECT_TRUE(falso.pedidos().empty());
}

// Replies of the service that cannot be used: each one a LivePix error in the streamer's words on
// a success status (never the JSON reader's own error, which would be filed as a program fault),
// an empty map on an error status; a reply over the cap is told as such, not as "no connection".
TEST_F(LivePixLogin, RespostasRuinsViramErroDoLivePix) {
  std::string fundo(100000, '[');
  fundo += std::string(100000, ']');
  std::string chaves = "{";
  for (int i = 0; i < 60000; ++i) chaves += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  chaves += "}";
  const std::string grande = "[\"" + std::string(3u << 20, 'a') + "\"]";
  const std::string ILEGIVEL = "o LivePix mandou uma resposta que não consigo ler (";
  struct Caso {
    int status;
    std::string corpo, erro;  // erro: the start of the message; empty: {status, {}} returned
  };
  const std::vector<Caso> casos = {
      {200, "<html>manutenção</html>", "o LivePix mandou uma resposta que não é JSON"},
      {200, fundo, ILEGIVEL + "JSON com aninhamento fundo demais"},
      {200, chaves, ILEGIVEL + "objeto JSON com chaves demais"},
      {200, grande, "o LivePix mandou uma resposta grande demais (mais de 2 MB)"},
      {503, grande, "o LivePix mandou uma resposta grande demais (mais de 2 MB)"},
      {500, "<html>manutenção</html>", ""},
      {502, fundo, ""},
  };
  for (const auto& c : casos) {
    falso.mudar([&](pares::LivePixFalso& f) {
      f.roteiro = [&](const pares::Pedido&) -> std::optional<pares::Resposta> {
        pares::Resposta r;
        r.status = c.status;
        r.corpo = c.corpo;
        return r;
      };
    });
    std::string erro = "(sem erro)";
    std::pair<int, Json> r{0, Json()};
    try {
      r = lpx::_lp_http("GET", "https://api.livepix.gg/v2/messages?page=1&limit=20", std::string("tok"));
    } catch (const lpx::LivePixErro& e) {
      erro = e.what();
    }
    if (c.erro.empty()) {
      EXPECT_EQ(erro, "(sem erro)") << c.status;
      EXPECT_EQ(r.first, c.status);
      EXPECT_EQ(r.second, Json::object()) << c.status;
    } else {
      EXPECT_EQ(erro.rfind(c.erro, 0), 0u) << c.status << ": " << erro;
    }
  }
}

// A reply that trickles a blank now and then never trips the wait for data: the thread's deadline
// ends it (the connection closed, the deadline's own words raised), and once the deadline passed
// nothing more is sent.
TEST_F(LivePixLogin, PrazoDaThreadCortaRespostaQueGoteja) {
  falso.mudar([](pares::LivePixFalso& f) { f.gotejar = {"/v2/messages"}; });
  {
    lpx::PrazoLP prazo(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500), "acabou o prazo");
    std::string erro = "(sem erro)";
    try {
      lpx::_lp_http("GET", "https://api.livepix.gg/v2/messages", std::string("tok"));
    } catch (const lpx::LivePixErro& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, "acabou o prazo");
    EXPECT_TRUE(falso.esperar_gotejos_fechados(1, std::chrono::seconds(20)));
    EXPECT_EQ(falso.gotejos_abertos(), 0);
    EXPECT_THROW(lpx::_lp_http("GET", "https://api.livepix.gg/v2/payments", std::string("tok")), lpx::LivePixErro);
  }
  EXPECT_TRUE(falso.pedidos_de("/v2/payments").empty());
  // Outside the deadline a request runs as usual.
  falso.mudar([](pares::LivePixFalso& f) { f.gotejar.clear(); });
  EXPECT_EQ(lpx::_lp_http("GET", "https://api.livepix.gg/v2/payments", std::string("tok")).first, 200);
}

// A server on this computer whose certificate, from the same authority, names another host.
class LivePixOutroCertificado : public LivePixLogin {};

TEST_F(LivePixOutroCertificado, HttpsEWssRecusam) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;  // the other server is openssl s_server
  const auto outro = pares::criar_certificados(pasta.caminho() / "outro", {"outro.example"});
  // The server's authority is its own; the client trusts both.
  const unsigned short porta = pares::porta_livre();
  apoio::Processo::Opcoes o;
  o.argumentos = {"s_server", "-accept", "127.0.0.1:" + std::to_string(porta), "-cert", outro.cert.string(), "-key",
                  outro.chave.string(), "-CAfile", outro.ca.string(), "-www"};
  apoio::Processo servidor("/usr/bin/openssl", o);
  ASSERT_TRUE(servidor.esperar_saida("ACCEPT", std::chrono::seconds(10))) << servidor.erros();
  for (auto& [h, p] : lpx::FONTES_LP().rede.portas) p = porta;
  lpx::FONTES_LP().rede.arquivo_ca = outro.ca.string();
  EXPECT_EQ(erro_do_login(lp_cfg()).rfind("sem conexão com o LivePix (", 0), 0u);
  bool recusou = false;
  try {
    auto c = no_laco(lpx::abrir_canal_wss("pubsub.livepix.gg", "/ws", "https://widget.livepix.gg", 15.0,
                                         lpx::FONTES_LP().rede));
    no_laco(c->fechar());
  } catch (const std::exception&) {
    recusou = true;
  }
  EXPECT_TRUE(recusou);
  // The same server with its own name accepted: the refusal was the name, not the connection.
  plataforma::PedidoHttp p;
  p.url = "https://outro.example/";
  p.ligar_em = {"outro.example:443:127.0.0.1:" + std::to_string(porta)};
  p.arquivo_ca = outro.ca.string();
  EXPECT_EQ(plataforma::http_executar(p).status, 200);
}

}  // namespace
