// LivePix in the real program, against the fake TLS LivePix (its hosts and test authority given
// through QZV_LIVEPIX_REDE) and the fake game: the secret moved into the vault, the console's words,
// a message and its payment becoming one donation in the game, the widget channel, a refused token
// and the retry, and no secret in a backup, a GET route, the console or the diary; replies that are
// bad or trickle in become LivePix errors in its card, masked, with no request left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "apoio/espera.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/livepix_falso.hpp"
#include "programa/dados/zip_memoria.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "tests/principal/apoio/textos_hostis.hpp"
#include "apoio/wine.hpp"

#ifdef VANTIRO_REDE_TESTE

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const std::string SEGREDO_VELHO = "segredo-velho-antigo-1";
const std::string SEGREDO_NOVO = "segredo-novo-console-2";

struct LivePixNoPrograma {
  apoio::PastaTemporaria certs_pasta;
  pares::CertificadosTeste certs = pares::criar_certificados(certs_pasta.caminho());
  pares::LivePixFalso lp{certs};
  int porta = pares::porta_livre();
  teste::ProgramaReal v;

  // `mais`: further settings over these; `acoes`: the actions file.
  explicit LivePixNoPrograma(const Json& mais = Json::object(),
                             std::string acoes = "[LivePix]\nsay acao do livepix para {nickname}\n")
      : v({.extra = juntar(Json{{"painel_modo", "janela"},
                                {"painel_porta", porta},
                                {"livepix",
                                 {{"client_secret", SEGREDO_VELHO},
                                  {"intervalo_s", 3},
                                  {"regras", Json::parse(R"([{"valor":1,"modo":"minimo","acao":"LivePix"}])")}}}},
                           mais),
           .acoes = std::move(acoes),
           .ambiente = {{"QZV_LIVEPIX_REDE", pares::rede_livepix(lp.porta(), certs.ca).dump()}}}) {}

  // Started with the Client ID and LivePix on, the secret from the settings.
  void ligar() {
    ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
    v.p->escrever("livepix id id-de-teste\n");
    ASSERT_TRUE(v.p->esperar_saida("LivePix: Client ID salvo.", 30s)) << v.contexto();
    v.p->escrever("livepix ligar\niniciar\n");
    ASSERT_TRUE(esperar_estado("ok", 60s)) << v.contexto();
  }

  static Json juntar(Json base, const Json& mais) {
    for (const auto& [k, x] : mais.items()) base[k] = x;
    return base;
  }

  // The LivePix card of the panel's snapshot. A reply that is no snapshot fails the test with the
  // reply and the program's output (an empty object is returned).
  Json estado() {
    const teste::Resposta r = teste::bruto(porta, teste::pedido("GET", "/api/estado"));
    const Json f = Json::parse(r.corpo, nullptr, false);
    if (r.status == 200 && f.is_object()) return f.value("livepix", Json::object());
    ADD_FAILURE() << "o painel não mandou a foto: \"" << r.bruto.substr(0, 300) << "\"" << v.contexto();
    return Json::object();
  }
  // Waits for the card's state; when it never comes, says what the card held.
  bool esperar_estado(const std::string& e, std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    Json c;
    while (std::chrono::steady_clock::now() < fim) {
      c = estado();
      if (c.value("estado", "") == e) return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "o cartão do LivePix não chegou a \"" << e << "\": " << c.dump();
    return false;
  }
  // The card as it stands, for a failure's message.
  std::string cartao() { return "\n--- cartão do LivePix: " + estado().dump(); }
  std::size_t no_jogo(const std::string& trecho) {
    std::size_t n = 0;
    for (const auto& t : v.jogo.textos()) n += t.find(trecho) != std::string::npos;
    return n;
  }
  bool esperar_no_jogo(const std::string& trecho, std::size_t n, std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (no_jogo(trecho) >= n) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  teste::Resposta post(const std::string& rota, const Json& corpo) {
    return teste::bruto(porta, teste::pedido("POST", rota, "X-Painel: 1\r\nContent-Type: application/json\r\n", corpo.dump()));
  }
  // The LivePix records of the overlays' feed, as the alert page polls it.
  std::vector<Json> avisos_livepix() {
    const teste::Resposta r = teste::bruto(porta, teste::pedido("GET", "/api/modulos/overlays/dados?desde=0"));
    std::vector<Json> lp;
    if (r.status != 200) return lp;
    for (const auto& e : Json::parse(r.corpo).value("eventos", Json::array()))
      if (e.value("tipo", "") == "livepix") lp.push_back(e);
    return lp;
  }
  bool esperar_avisos(std::size_t n, std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (avisos_livepix().size() >= n) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
};

TEST(LivePixReal, DoacaoCanalTokenRecusadoESegredoGuardado) {
  LivePixNoPrograma t;
  auto& v = t.v;
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  EXPECT_NE(v.p->saida().find("LivePix: o Client Secret foi movido para o cofre criptografado (livepix.seguro) e "
                              "apagado do config.json."),
            std::string::npos)
      << v.contexto();
  EXPECT_EQ(apoio::ler_arquivo(v.dados.caminho() / "config.json").find(SEGREDO_VELHO), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(v.dados.caminho() / "livepix.seguro"));

  v.p->escrever("livepix id id-de-teste\n");
  ASSERT_TRUE(v.p->esperar_saida("LivePix: Client ID salvo.", 30s)) << v.contexto();
  v.p->escrever("livepix segredo " + SEGREDO_NOVO + "\n");
  ASSERT_TRUE(v.p->esperar_saida("LivePix: Client Secret salvo.", 30s)) << v.contexto();
  v.p->escrever("livepix ligar\niniciar\n");
  ASSERT_TRUE(t.esperar_estado("ok", 60s)) << v.contexto();
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/oauth2/token", 1, 60s));
  EXPECT_EQ(t.lp.pedidos_de("/oauth2/token")[0].corpo,
            "grant_type=client_credentials&client_id=id-de-teste&client_secret=" + SEGREDO_NOVO +
                "&scope=payments%3Aread+messages%3Aread");

  // A message and its payment of R$ 2,00: one donation, announced and running the rule's action.
  t.lp.mudar([](pares::LivePixFalso& f) {
    f.mensagens = Json::parse(R"([{"id":"m-1","amount":200,"username":"Ana \"§","message":"oi"}])");
    f.pagamentos = Json::parse(R"([{"id":"p-1","amount":200}])");
  });
  ASSERT_TRUE(t.esperar_no_jogo("say acao do livepix para Ana", 1, 60s)) << v.contexto() << t.cartao();
  EXPECT_TRUE(t.esperar_no_jogo("Ana doou R$ 2,00 no LivePix!", 2, 60s));
  for (const auto& c : v.jogo.textos()) {
    if (c.rfind("tellraw @a ", 0) == 0 && c.find("doou") != std::string::npos) {
      EXPECT_NO_THROW(const Json j = Json::parse(c.substr(11))) << c;
    }
    if (c.rfind("title Streamer01 title ", 0) == 0) { EXPECT_NO_THROW(const Json j = Json::parse(c.substr(23))) << c; }
  }
  const auto polls = t.lp.pedidos_de("/v2/messages").size();
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/v2/messages", polls + 2, 60s)) << t.cartao();
  EXPECT_EQ(t.no_jogo("Ana doou R$ 2,00 no LivePix!"), 2u);  // the tellraw and the title, once

  // The widget's channel: the voice link stored from the panel, an alert confirmed, a test sent
  // from the LivePix site running the rule in the game.
  EXPECT_EQ(t.post("/api/livepix", Json{{"voz_link", "https://widget.livepix.gg/embed/widget-e2e-42"}}).corpo,
            "{\"ok\":true}");
  ASSERT_TRUE(t.lp.esperar_conexao_ws(1, 60s)) << v.contexto();
  ASSERT_TRUE(t.lp.esperar_quadros(3, 60s));
  EXPECT_NE(t.lp.quadros()[1].find("widget:widget-e2e-42"), std::string::npos);
  t.lp.enviar_alerta(Json::parse(R"({"alertId":"al-e2e","data":{"data":{"author":"Bia","message":"Notificação de teste",
                                     "amount":{"value":"5"}}}})"),
                     "entrega-e2e");
  ASSERT_TRUE(t.lp.esperar_quadros(4, 60s));
  EXPECT_NE(t.lp.quadros()[3].find("\"confirmation\""), std::string::npos);
  ASSERT_TRUE(t.esperar_no_jogo("say acao do livepix para Bia", 1, 60s)) << v.contexto() << t.cartao();
  EXPECT_EQ(Json::parse(teste::bruto(t.porta, teste::pedido("GET", "/api/overlay/livepix_voz")).corpo)["url"],
            "https://widget.livepix.gg/embed/widget-e2e-42");

  // A refused token: the lists' 401 forgets it, the new login is refused and blocked.
  t.lp.mudar([](pares::LivePixFalso& f) {
    f.token_status = 401;
    f.roteiro = [](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.alvo.rfind("/v2/", 0) != 0) return std::nullopt;
      pares::Resposta r;
      r.status = 401;
      return r;
    };
  });
  ASSERT_TRUE(t.esperar_estado("erro", 60s)) << v.contexto();
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/oauth2/token", 2, 60s)) << v.contexto();
  const auto tokens = t.lp.pedidos_de("/oauth2/token").size();
  // Blocked, the watch goes on turning every 3 s and asks for no login by itself. A test alert from
  // the widget's channel runs its rule only once the watch's turn under way has ended (a real
  // donation of that text comes through the lists first), so each rule seen in the game marks a
  // turn's end. The second alert, sent after the first one's rule, waits for the end of a turn
  // begun after the refused login's turn had ended: a whole blocked turn ran since that login.
  for (const auto& [quem, valor] : {std::pair{"Cora", "9"}, std::pair{"Davi", "8"}}) {
    nlohmann::json alerta;
    alerta["alertId"] = std::string("al-turno-") + quem;
    alerta["data"]["data"] = {{"author", quem}, {"message", "Notificação de teste"}, {"amount", {{"value", valor}}}};
    ASSERT_TRUE(t.lp.enviar_alerta(alerta, std::string("entrega-turno-") + quem)) << v.contexto();
    ASSERT_TRUE(t.esperar_no_jogo(std::string("say acao do livepix para ") + quem, 1, apoio::PRAZO_LONGO))
        << v.contexto() << t.cartao();
  }
  EXPECT_EQ(t.lp.pedidos_de("/oauth2/token").size(), tokens);  // blocked: nothing asked by itself
  t.lp.mudar([](pares::LivePixFalso& f) {
    f.token_status = 200;
    f.roteiro = nullptr;
  });
  // The retry the card's button asks for: the blocked login is asked again.
  v.p->escrever("livepix ligar\n");
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/oauth2/token", tokens + 1, 60s)) << v.contexto();
  EXPECT_TRUE(t.esperar_estado("ok", 60s)) << v.contexto();

  // No secret anywhere the program shows or writes in the clear.
  const Json e = t.estado();
  EXPECT_TRUE(e.value("tem_segredo", false));
  EXPECT_TRUE(e.value("voz", false));
  teste::Resposta copia = teste::bruto(t.porta, teste::pedido("GET", "/api/copia/baixar"));
  ASSERT_EQ(copia.corpo.substr(0, 4), "PK\x03\x04");
  programa::ZipLido zip;
  ASSERT_TRUE(zip.abrir(copia.corpo));
  std::string tudo;
  for (const auto& entrada : zip.entradas()) tudo += zip.ler(entrada);
  for (const std::string& s : {SEGREDO_VELHO, SEGREDO_NOVO, std::string("tok-livepix-1")}) {
    EXPECT_EQ(tudo.find(s), std::string::npos) << s;
    EXPECT_EQ(teste::bruto(t.porta, teste::pedido("GET", "/api/estado")).corpo.find(s), std::string::npos) << s;
    EXPECT_EQ(v.p->saida().find(s), std::string::npos) << s;
    EXPECT_EQ(apoio::ler_arquivo(v.dados.caminho() / "registro.txt").find(s), std::string::npos) << s;
    EXPECT_EQ(apoio::ler_arquivo(v.dados.caminho() / "config.json").find(s), std::string::npos) << s;
  }
}

// The widget's alerts in the OBS alerts overlay: at once from the channel, once only when the
// polled donation of the same amount follows; the overlay's LivePix test asks LivePix to resend
// its last alert, and shows a local test alert when LivePix refuses.
TEST(LivePixReal, AlertaDoWidgetNoOverlayUmaVezEOTesteDoOverlay) {
  LivePixNoPrograma t(Json{{"modulos_ativos", {{"chat", false}, {"overlays", true}}}});
  auto& v = t.v;
  ASSERT_NO_FATAL_FAILURE(t.ligar());
  EXPECT_EQ(t.post("/api/livepix", Json{{"voz_link", "https://widget.livepix.gg/embed/widget-obs-7"}}).corpo,
            "{\"ok\":true}");
  ASSERT_TRUE(t.lp.esperar_conexao_ws(1, 60s)) << v.contexto();
  ASSERT_TRUE(t.lp.esperar_quadros(3, 60s));
  ASSERT_TRUE(t.avisos_livepix().empty());

  // A real alert: on the overlay before any list holds the donation, so it came from the channel.
  ASSERT_TRUE(t.lp.enviar_alerta(Json::parse(R"({"alertId":"al-obs","data":{"data":{"author":"Caio","message":"valeu",
                                                 "amount":{"value":"7"}}}})"),
                                 "entrega-obs"));
  ASSERT_TRUE(t.esperar_avisos(1, 60s)) << v.contexto();
  Json aviso = t.avisos_livepix()[0];
  EXPECT_EQ(aviso["nome"], "Caio") << aviso.dump();
  EXPECT_EQ(aviso["valor"], 7.0) << aviso.dump();
  EXPECT_EQ(aviso["msg"], "valeu") << aviso.dump();
  EXPECT_EQ(aviso["teste"], false) << aviso.dump();
  EXPECT_TRUE(aviso["lp"].is_object()) << aviso.dump();

  // The same donation through the polling: it runs its rule in the game, and is not drawn again.
  t.lp.mudar([](pares::LivePixFalso& f) {
    f.mensagens = Json::parse(R"([{"id":"m-7","amount":700,"username":"Caio","message":"valeu"}])");
    f.pagamentos = Json::parse(R"([{"id":"p-7","amount":700}])");
  });
  ASSERT_TRUE(t.esperar_no_jogo("say acao do livepix para Caio", 1, 60s)) << v.contexto() << t.cartao();
  const auto polls = t.lp.pedidos_de("/v2/messages").size();
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/v2/messages", polls + 2, 60s)) << v.contexto() << t.cartao();
  EXPECT_EQ(t.avisos_livepix().size(), 1u);

  // The overlay's LivePix test; the `n`-th LivePix record of the feed, which it should add.
  const auto testar_no_overlay = [&](std::size_t n) {
    EXPECT_EQ(t.post("/api/modulos/overlays/testar", Json{{"tipo", "livepix"}}).status, 200);
    EXPECT_TRUE(t.esperar_avisos(n, 60s)) << v.contexto();
    const std::vector<Json> avisos = t.avisos_livepix();
    return avisos.size() >= n ? avisos[n - 1] : Json();
  };
  // LivePix accepts the replay and resends the alert (its old alert id): shown, as a test.
  aviso = testar_no_overlay(2);
  EXPECT_EQ(aviso["nome"], "Caio") << aviso.dump();
  EXPECT_EQ(aviso["valor"], 7.0) << aviso.dump();
  EXPECT_EQ(aviso["teste"], true) << aviso.dump();
  ASSERT_EQ(t.lp.pedidos_de("/v2/controls/replay").size(), 1u);
  bool controles = false;
  for (const auto& p : t.lp.pedidos_de("/oauth2/token")) controles = controles || p.corpo.find("scope=controls") != std::string::npos;
  EXPECT_TRUE(controles);

  // LivePix refuses the replay: the overlay shows its own test alert instead.
  t.lp.mudar([](pares::LivePixFalso& f) { f.replay_status = 500; });
  aviso = testar_no_overlay(3);
  EXPECT_EQ(aviso["nome"], "Ana (teste)") << aviso.dump();
  EXPECT_EQ(aviso["valor"], 10.0) << aviso.dump();
  EXPECT_EQ(aviso["teste"], true) << aviso.dump();
  EXPECT_EQ(t.lp.pedidos_de("/v2/controls/replay").size(), 2u);
  EXPECT_EQ(t.avisos_livepix().size(), 3u);
  // Neither test ran a donation in the game.
  EXPECT_EQ(t.no_jogo("say acao do livepix"), 1u);
}

// Replies LivePix should never send: a token refusal that echoes the client secret, and success
// replies that are not JSON, too deep, with too many keys or over the size cap. Each is a LivePix
// error in the card, in Portuguese and masked; none is filed as a program fault.
TEST(LivePixReal, RespostasRuinsViramErroDoLivePixNoCartao) {
  LivePixNoPrograma t;
  auto& v = t.v;
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  t.lp.mudar([](pares::LivePixFalso& f) {
    f.roteiro = [](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.alvo != "/oauth2/token") return std::nullopt;
      pares::Resposta r;
      r.status = 400;
      r.tipo = "application/json";
      r.corpo = Json{{"error", "invalid_request"}, {"error_description", "credencial " + SEGREDO_VELHO + " não confere"}}.dump();
      return r;
    };
  });
  v.p->escrever("livepix id id-de-teste\n");
  ASSERT_TRUE(v.p->esperar_saida("LivePix: Client ID salvo.", 30s)) << v.contexto();
  v.p->escrever("livepix ligar\niniciar\n");
  const auto esperar_msg = [&](const std::string& comeco) {
    const auto fim = std::chrono::steady_clock::now() + 60s;
    std::string msg;
    while (std::chrono::steady_clock::now() < fim) {
      const Json e = t.estado();
      msg = e.value("msg", "");
      if (e.value("estado", "") == "erro" && msg.rfind(comeco, 0) == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "esperava \"" << comeco << "\", veio \"" << msg << "\"" << v.contexto();
    return false;
  };
  ASSERT_TRUE(esperar_msg("o LivePix recusou o login (credencial *** não confere)"));
  const std::string bruto = teste::bruto(t.porta, teste::pedido("GET", "/api/estado")).corpo;
  EXPECT_EQ(bruto.find(SEGREDO_VELHO), std::string::npos);
  bool no_log = false;
  for (const auto& l : t.estado().value("logs", Json::array()))
    no_log = no_log || l.value("m", "").find("credencial *** não confere") != std::string::npos;
  EXPECT_TRUE(no_log);

  std::string fundo(100000, '[');
  fundo += std::string(100000, ']');
  std::string chaves = "{";
  for (int i = 0; i < 60000; ++i) chaves += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  chaves += "}";
  const std::string ILEGIVEL = "o LivePix mandou uma resposta que não consigo ler (";
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"<html>manutenção</html>", "o LivePix mandou uma resposta que não é JSON"},
      {fundo, ILEGIVEL + "JSON com aninhamento fundo demais"},
      {chaves, ILEGIVEL + "objeto JSON com chaves demais"},
      {"[\"" + std::string(3u << 20, 'a') + "\"]", "o LivePix mandou uma resposta grande demais (mais de 2 MB)"},
  };
  for (const auto& [corpo, erro] : casos) {
    t.lp.mudar([&, corpo = corpo](pares::LivePixFalso& f) {
      f.roteiro = [corpo](const pares::Pedido& p) -> std::optional<pares::Resposta> {
        if (p.alvo.rfind("/v2/messages", 0) != 0) return std::nullopt;
        pares::Resposta r;
        r.tipo = "application/json";
        r.corpo = corpo;
        return r;
      };
    });
    v.p->escrever("livepix ligar\n");  // the retry the card's button asks for
    ASSERT_TRUE(esperar_msg(erro));
  }
  EXPECT_EQ(v.p->saida().find("erro de programa em livepix"), std::string::npos) << v.contexto();
  const std::string registro = apoio::ler_arquivo(v.dados.caminho() / "registro.txt");
  EXPECT_EQ(registro.find("EXCECAO"), std::string::npos) << registro;
  EXPECT_EQ(registro.find(SEGREDO_VELHO), std::string::npos);
}

// A list that trickles a blank each second never trips the wait for data: the program gives up on
// it after its 40 s and the request ends with it, so no worker of the pool stays behind.
TEST(LivePixReal, RespostaQueGotejaTerminaComAEspera) {
  LivePixNoPrograma t;
  auto& v = t.v;
  t.lp.mudar([](pares::LivePixFalso& f) { f.gotejar = {"/v2/messages"}; });
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  v.p->escrever("livepix id id-de-teste\n");
  ASSERT_TRUE(v.p->esperar_saida("LivePix: Client ID salvo.", 30s)) << v.contexto();
  v.p->escrever("livepix ligar\niniciar\n");
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/v2/messages", 1, 60s)) << v.contexto();
  ASSERT_TRUE(t.esperar_estado("erro", 70s)) << v.contexto();
  EXPECT_EQ(t.estado().value("msg", "").rfind("o LivePix não respondeu em 40 segundos", 0), 0u) << t.estado().dump();
  // The request given up on has ended: its connection is closed (the fake sees it at its next blank).
  EXPECT_TRUE(t.lp.esperar_gotejos_fechados(1, 60s)) << v.contexto();
}

// Donors named, and writing, hostile text of every kind (the review's selector and placeholder
// among them, cut to 24 like every donor's name). The action's lines reach the game with the name
// as a plain word, as text inside a JSON string, or as a name that opens no text component; the
// announcement keeps it as text inside its JSON; nothing becomes a second line.
TEST(LivePixReal, DoadorComNomeDeComandoChegaComoNome) {
  LivePixNoPrograma t(Json::object(),
                      "[LivePix]\nkill {nickname}\nsay obrigado {nickname}\ntellraw @a {\"text\":\"{nickname}\"}\n"
                      "summon husk ~ ~ ~ {CustomName:\"{nickname}\"}\n");
  auto& v = t.v;
  ASSERT_NO_FATAL_FAILURE(t.ligar());
  std::vector<std::string> nomes = teste::textos_hostis();
  nomes.push_back("@e[type=!player] {jogador}");
  Json mensagens = Json::array(), pagamentos = Json::array();
  for (std::size_t k = 0; k < nomes.size(); ++k) {
    const int centavos = 200 + static_cast<int>(k);
    mensagens.push_back({{"id", "m-" + std::to_string(k)}, {"amount", centavos}, {"username", nomes[k]}, {"message", nomes[k]}});
    pagamentos.push_back({{"id", "p-" + std::to_string(k)}, {"amount", centavos}});
  }
  t.lp.mudar([&](pares::LivePixFalso& f) {
    f.mensagens = mensagens;
    f.pagamentos = pagamentos;
  });
  ASSERT_TRUE(t.esperar_no_jogo("say obrigado", nomes.size(), 120s)) << v.contexto() << t.cartao();
  ASSERT_TRUE(t.esperar_no_jogo("summon husk", nomes.size(), 60s)) << v.contexto() << t.cartao();
  const std::regex palavra("kill [A-Za-z0-9_.\\-]+");
  std::size_t kills = 0;
  for (const auto& c : v.jogo.textos()) {
    SCOPED_TRACE(c);
    EXPECT_EQ(c.find_first_of("\n\r"), std::string::npos);
    for (const char* sep : {"\u2028", "\u2029", "\u0085"}) EXPECT_EQ(c.find(sep), std::string::npos);
    if (c.rfind("kill ", 0) == 0 && c.find("marker") == std::string::npos) {
      EXPECT_TRUE(std::regex_match(c, palavra));
      ++kills;
    }
    if (c.rfind("say obrigado", 0) == 0) { EXPECT_EQ(c.find('@'), std::string::npos); }
    if (c.rfind("tellraw @a ", 0) == 0) {
      const Json j = Json::parse(c.substr(11), nullptr, false);
      ASSERT_FALSE(j.is_discarded());
      // The action's own component, or the announcement's two parts: only text in either.
      for (const Json& parte : j.is_array() ? j : Json::array({j})) {
        ASSERT_TRUE(parte.is_object() && parte["text"].is_string());
        for (const auto& [chave, valor] : parte.items()) EXPECT_TRUE(chave == "text" || chave == "color" || chave == "bold");
      }
    }
    if (c.rfind("summon husk ~ ~ ~ {CustomName:\"", 0) == 0) {
      const std::string nome = c.substr(31, c.size() - 33);
      EXPECT_TRUE(c.ends_with("\"}"));
      EXPECT_EQ(nome.find_first_of("\"\\"), std::string::npos);
      EXPECT_TRUE(nome.empty() || (nome[0] != '{' && nome[0] != '[' && nome[0] != ' ')) << nome;
    }
  }
  EXPECT_EQ(kills, nomes.size());
  EXPECT_TRUE(t.esperar_no_jogo("say obrigado etypeplayer jogado", 1, 30s)) << v.contexto();
  EXPECT_EQ(t.no_jogo("kill etypeplayer_jogado"), 1u) << v.contexto();
  // The donors' names and messages reach the diary and the console on the program's own lines:
  // no line there begins with what a donor wrote after a line break.
  const std::string diario = v.diario(), console = v.p->saida();
  for (const std::string* texto : {&diario, &console}) {
    teste::sem_controles_de_espectador(*texto);
    std::istringstream linhas(*texto);
    for (std::string l; std::getline(linhas, l);)
      if (const auto p = l.find("op x"); p != std::string::npos) { EXPECT_NE(l.find_first_not_of(' '), p) << l; }
  }
}

// A donor named and writing like the program's own words: the donation's line is shown as it is, on
// the console and in the card's log, and filed as a note, not as a problem or a fallen connection.
TEST(LivePixReal, PalavrasDoDoadorNaoViramProblema) {
  LivePixNoPrograma t;
  auto& v = t.v;
  ASSERT_NO_FATAL_FAILURE(t.ligar());
  t.lp.mudar([](pares::LivePixFalso& f) {
    f.mensagens = Json::parse(R"([{"id":"m-1","amount":200,"username":"Erro 404","message":"LivePix caiu, fila cheia"}])");
    f.pagamentos = Json::parse(R"([{"id":"p-1","amount":200}])");
  });
  ASSERT_TRUE(t.esperar_no_jogo("say acao do livepix para Erro", 1, 60s)) << v.contexto() << t.cartao();
  const std::string mostrada = "[LivePix] Erro 404 doou R$ 2,00: \"LivePix caiu, fila cheia\"";
  ASSERT_TRUE(v.no_diario(mostrada)) << v.diario();
  EXPECT_NE(v.p->saida().find(mostrada), std::string::npos) << v.contexto();
  const std::string diario = v.diario();
  const auto p = diario.find(mostrada);
  const auto ini = diario.rfind('\n', p) + 1;
  // Its mark's place is blank, its tag a note's (after the event's number, when it has one).
  std::string antes = diario.substr(ini + 13, p - ini - 13);
  EXPECT_EQ(antes.substr(0, 3), "   ") << diario.substr(ini, 200);
  if (antes.size() > 3 && antes[3] == '#') antes = "   " + antes.substr(antes.find(' ', 3) + 1);
  EXPECT_EQ(antes, "   INFO        ") << diario.substr(ini, 200);
  for (const auto& l : teste::linhas_marcadas(diario, 0)) EXPECT_EQ(l.find("Erro 404"), std::string::npos) << l;
  EXPECT_EQ(diario.find("\xEE\x80\x80"), std::string::npos);
  bool no_cartao = false;
  for (const auto& e : t.estado().value("logs", Json::array()))
    no_cartao = no_cartao || e.value("m", "").starts_with(mostrada.substr(10) + " → regra ");
  EXPECT_TRUE(no_cartao) << t.cartao();
}

// LivePix refusing the login in words shaped like the program's own ("TikFinity indisponível",
// "fila cheia"): its line is filed by the program's words alone, during the live, so it is neither
// a failure (the tag a fallen connection is read from) nor a full queue's refusal counted, and the
// card shows LivePix's words as they came.
TEST(LivePixReal, PalavrasDaRecusaDoLivePixNaoDecidemOArquivamento) {
  LivePixNoPrograma t;
  auto& v = t.v;
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const std::vector<std::pair<int, std::string>> recusas = {{401, "TikFinity indisponível"}, {400, "fila cheia"}};
  auto vez = std::make_shared<std::atomic<std::size_t>>(0);
  t.lp.mudar([&](pares::LivePixFalso& f) {
    f.roteiro = [recusas, vez](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.alvo != "/oauth2/token") return std::nullopt;
      const auto& [status, texto] = recusas[std::min(vez->fetch_add(1), recusas.size() - 1)];
      pares::Resposta r;
      r.status = status;
      r.tipo = "application/json";
      r.corpo = Json{{"error", "invalid_client"}, {"error_description", texto}}.dump();
      return r;
    };
  });
  v.p->escrever("livepix id id-de-teste\n");
  ASSERT_TRUE(v.p->esperar_saida("LivePix: Client ID salvo.", 30s)) << v.contexto();
  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  v.p->escrever("livepix ligar\n");
  for (std::size_t k = 0; k < recusas.size(); ++k) {
    const std::string linha = "[LivePix] o LivePix recusou o login (" + recusas[k].second + "). Confira o Client ID";
    if (k > 0) { ASSERT_EQ(t.post("/api/livepix", Json{{"ligado", true}}).status, 200); }
    ASSERT_TRUE(v.no_diario(linha)) << v.diario() << t.cartao();
    // The card takes the message right after the line.
    EXPECT_TRUE(apoio::ate_que([&] { return t.estado().value("msg", "").starts_with(linha.substr(10)); }, 50ms))
        << t.cartao();
  }
  v.p->escrever("problemas\n");
  ASSERT_TRUE(v.p->esperar_saida("Gravado em ", 60s)) << v.contexto();
  EXPECT_NE(v.p->saida().find(", fila cheia=0,"), std::string::npos) << v.contexto();
  const std::string diario = v.diario();
  for (const auto& [status, texto] : recusas) {
    const auto p = diario.find("[LivePix] o LivePix recusou o login (" + texto + ")");
    const auto ini = diario.rfind('\n', p) + 1;
    std::string antes = diario.substr(ini + 13, p - ini - 13);
    if (antes.size() > 3 && antes[3] == '#') antes = "   " + antes.substr(antes.find(' ', 3) + 1);
    EXPECT_EQ(antes, "   INFO        ") << diario.substr(ini, 200);
  }
  EXPECT_EQ(diario.find("\xEE\x80\x80"), std::string::npos);
  EXPECT_EQ(v.p->saida().find("\xEE\x80\x80"), std::string::npos);
  for (const auto& e : t.estado().value("logs", Json::array()))
    EXPECT_EQ(e.value("m", "").find("\xEE\x80\x80"), std::string::npos) << t.cartao();
}

}  // namespace

#endif
