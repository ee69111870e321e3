// The real program with Minecraft Bedrock chosen: the fake Bedrock game in Node.js joins from this
// PC and is set up enciphered with its add-on answering, the console word says so, and a game
// from another address with a wrong code waits on the panel's Bedrock card; the Java actions
// become the Bedrock list, and a gift from the live reaches the game enciphered and translated.
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "nucleo/json.hpp"
#include "pares/jogo_bedrock_falso.hpp"
#include "pares/servidor_http.hpp"
#include "programa/bedrock/apoio_bedrock.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "programa/bedrock/mundo_bedrock.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "tests/principal/apoio/protecao_casos.hpp"
#include "tests/principal/apoio/textos_hostis.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Its start: the diary cuts long lines.
std::string pb_sem_pacote() { return std::string(programa::minecraft::SEM_PACOTE_BEDROCK).substr(0, 60); }

// Bedrock chosen, code "abcd", on these ports.
Json ajustes_bedrock(int painel, int porta) {
  return Json{{"painel_modo", "janela"},
              {"painel_porta", painel},
              {"minecraft_edicao", "bedrock"},
              {"bedrock_codigo", "abcd"},
              {"bedrock_porta", porta}};
}

// A module card's state (the Bedrock one unless `rota` says), asked until `pronto` holds (about
// 30 s at most).
Json estado_do_cartao(teste::ProgramaReal& v, int painel, const std::function<bool(const Json&)>& pronto,
                      const std::string& rota = "/api/modulos/bedrock/estado") {
  Json e;
  for (int i = 0; i < 600; ++i) {
    const teste::Resposta r = teste::bruto(painel, teste::pedido("GET", rota));
    EXPECT_EQ(r.status, 200) << r.bruto;
    e = Json::parse(r.corpo);
    if (pronto(e)) break;
    v.p->esperar_saida(std::string(64, '\x01'), 50ms);  // a short wait on the program's output
  }
  return e;
}

// The program with Bedrock chosen, stopped and waiting for the panel. The fake game must be able to
// run: a missing install fails the test.
void abrir_bedrock(std::unique_ptr<teste::ProgramaReal>& v, const Json& ajustes, const std::string& acoes = "") {
  std::string motivo;
  ASSERT_TRUE(teste_mundo::JogoComMundo::disponivel(&motivo)) << motivo;
  v = std::make_unique<teste::ProgramaReal>(teste::OpcoesProgramaReal{.extra = ajustes, .acoes = acoes});
  ASSERT_TRUE(v->p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v->contexto();
}

TEST(BedrockReal, JogoDestePcEntraECelularEsperaOPainel) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  std::unique_ptr<teste::ProgramaReal> programa;
  ASSERT_NO_FATAL_FAILURE(abrir_bedrock(programa, ajustes_bedrock(painel, porta)));
  teste::ProgramaReal& v = *programa;
  EXPECT_EQ(v.p->saida().find("não consegui abrir a porta do Bedrock"), std::string::npos) << v.contexto();

  const auto cartao = [&](const std::function<bool(const Json&)>& pronto) { return estado_do_cartao(v, painel, pronto); };

  // Before a game joins, the console word gives the line to type, with the code itself.
  v.p->escrever("bedrock\n");
  EXPECT_TRUE(v.p->esperar_saida("(no próprio PC: /connect 127.0.0.1:" + std::to_string(porta) + "/abcd)", 30s))
      << v.contexto();

  teste_mundo::JogoComMundo pc;
  pc.conectar(porta);
  pc.esperar("cifra", 20.0);
  Json estado = cartao([](const Json& e) { return e["addon"] == "0.4.0"; });
  EXPECT_EQ(estado["conectado"], true) << estado.dump();
  EXPECT_EQ(estado["cifra"], "sim") << estado.dump();
  EXPECT_EQ(estado["addon"], "0.4.0") << estado.dump();
  const auto linhas = pc.linhas();
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], "gamerule sendcommandfeedback false");
  v.p->escrever("bedrock\n");
  EXPECT_TRUE(v.p->esperar_saida("Bedrock conectado (este PC). Pacote Vantiro: 0.4.0.", 30s)) << v.contexto();

  teste_mundo::JogoComMundo celular;
  celular.conectar(porta, "/zzzz", "127.0.0.2");
  estado = cartao([](const Json& e) { return !e["pendentes"].empty(); });
  EXPECT_EQ(estado["pendentes"], Json{"127.0.0.2"}) << estado.dump();
  EXPECT_EQ(estado["conectado"], true);
  EXPECT_EQ(estado["addon"], "0.4.0");
  EXPECT_EQ(estado["linha_pc"], "/connect 127.0.0.1:" + std::to_string(porta) + "/abcd");
}

// The command line of a report of the fake; empty when it is not a command the program sent.
std::string linha_recebida(const Json& r) {
  if (r.value("ev", "") != "recebido" || !r["msg"].is_object()) return "";
  const Json& corpo = r["msg"].value("body", Json::object());
  return corpo.is_object() ? corpo.value("commandLine", "") : "";
}

TEST(BedrockReal, PresenteDaLiveChegaCifradoETraduzido) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  std::string motivo;
  ASSERT_TRUE(teste_mundo::JogoComMundo::disponivel(&motivo)) << motivo;
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  Json ajustes = ajustes_bedrock(painel, porta);
  ajustes["jogador"] = "Ana";
  teste::ProgramaReal v({.extra = ajustes,
                         .acoes = "[Rosa]\n"
                                  "give Ana diamond 3\n"
                                  "summon tnt ~ ~1 ~ {Fuse:40}\n"
                                  "title @a title {\"text\":\"{nickname}\",\"color\":\"gold\"}\n"
                                  "attribute @s minecraft:generic.max_health base set 40\n"});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const auto pausa = [&] { v.p->esperar_saida(std::string(64, '\x01'), 50ms); };
  const auto ler = [](const std::filesystem::path& f) {
    std::ifstream in(f);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  // The Bedrock list, made from the Java one: the attribute line kept as a reminder only.
  const std::string lista = ler(v.dados.caminho() / "acoes_presentes_bedrock.txt");
  EXPECT_NE(lista.find("[Rosa]\ngive Ana diamond 3\nsummon tnt ~ ~1 ~ {Fuse:40}\n"
                       "title @a title {\"text\":\"{nickname}\",\"color\":\"gold\"}\n"
                       "# (não funciona no Bedrock: atributos não existe no Bedrock) "
                       "attribute @s minecraft:generic.max_health base set 40\n"),
            std::string::npos)
      << lista;

  teste_mundo::JogoComMundo pc;
  pc.conectar(porta, "/abcd");
  pc.esperar("cifra", 20.0);
  // The key request: the program's P-384 key (120 bytes of DER: 160 in Base64) and a 16-byte salt.
  Json pedido_cifra;
  for (const auto& r : pc.relatos())
    if (linha_recebida(r).rfind("enableencryption ", 0) == 0) pedido_cifra = r;
  ASSERT_TRUE(pedido_cifra.is_object());
  EXPECT_TRUE(std::regex_match(linha_recebida(pedido_cifra),
                               std::regex(R"(enableencryption "[A-Za-z0-9+/]{160}" "[A-Za-z0-9+/]{22}==" cfb8)")))
      << linha_recebida(pedido_cifra);
  // The request's own version is in its body (the header's is always 1).
  EXPECT_EQ(pedido_cifra["msg"]["body"]["version"], 1);
  EXPECT_EQ(pedido_cifra["cifrado"], false);
  std::string diario;
  for (int i = 0; i < 600 && diario.find("Bedrock: cifra ligada (motor biblioteca)") == std::string::npos; ++i) {
    pausa();
    diario = ler(v.dados.caminho() / "registro.txt");
  }
  EXPECT_NE(diario.find("Bedrock: cifra ligada (motor biblioteca)"), std::string::npos) << diario;
  // The game takes the actions once the add-on answered.
  EXPECT_EQ(estado_do_cartao(v, painel, [](const Json& e) { return e["addon"] == "0.4.0"; })["addon"], "0.4.0");

  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, 30s)) << v.contexto();
  ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "bia"}, {"nickname", "Bia_abcd"}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"diamondCount", 1}}));

  // The action's three lines reach the game in order, each in a binary frame the fake deciphered.
  const std::regex tnt(R"(scriptevent vantiro:tnt \{"i":"b[0-9a-f]{7}","o":\[0,1,0\],"f":40\})");
  const std::vector<std::function<bool(const std::string&)>> esperadas = {
      [](const std::string& l) { return l == "give @s diamond 3"; },
      [&](const std::string& l) { return std::regex_match(l, tnt); },
      [](const std::string& l) { return l == "titleraw @a title {\"rawtext\":[{\"text\":\"§r§6Bia_abcd\"}]}"; },
  };
  // Each expected line, looked for after the one before it: the celebration's own lines run beside.
  const auto achar_em_ordem = [&] {
    std::vector<Json> achados;
    for (const auto& r : pc.relatos())
      if (achados.size() < esperadas.size() && esperadas[achados.size()](linha_recebida(r))) achados.push_back(r);
    return achados;
  };
  std::vector<Json> da_acao = achar_em_ordem();
  for (int i = 0; i < 600 && da_acao.size() < esperadas.size(); ++i) {
    pausa();
    da_acao = achar_em_ordem();
  }
  std::string vistas;
  for (const auto& r : pc.relatos()) vistas += linha_recebida(r) + "\n";
  for (const auto& c : v.jogo.textos()) vistas += "JAVA: " + c + "\n";
  vistas += ler(v.dados.caminho() / "registro.txt");
  ASSERT_EQ(da_acao.size(), esperadas.size()) << vistas << v.contexto();
  for (std::size_t i = 0; i < esperadas.size(); ++i) {
    EXPECT_EQ(da_acao[i]["tipo"], "bin") << i;
    EXPECT_EQ(da_acao[i]["cifrado"], true) << i;
  }
  // A viewer's name that holds the pairing code is written as it is (the gift's lines reach the
  // diary once its first command has left: they are awaited).
  EXPECT_TRUE(v.no_diario("Bia_abcd")) << v.diario();
  const std::string diario_da_live = ler(v.dados.caminho() / "registro.txt");
  EXPECT_EQ(diario_da_live.find("Bia_***"), std::string::npos) << diario_da_live;
  // Nothing of the live went to the Java mod.
  EXPECT_TRUE(v.jogo.textos().empty()) << vistas;
  EXPECT_EQ(vistas.find("attribute"), std::string::npos) << vistas;
  // The add-on's own reader took the TNT order.
  const Json ordens = pc.ver()["ordens"];
  ASSERT_FALSE(ordens.empty());
  bool tnt_lida = false;
  for (const auto& o : ordens) tnt_lida = tnt_lida || (o["op"] == "tnt" && o["ordem"]["f"] == 40);
  EXPECT_TRUE(tnt_lida) << ordens.dump();

  // A cage, through the panel's action test: the add-on builds it and the bridge answers OK 1.
  const teste::Resposta r =
      teste::bruto(painel, teste::pedido("POST", "/api/acoes/testar", "X-Painel: 1\r\nContent-Type: application/json\r\n",
                                         Json{{"nome", "Jaula"}, {"linhas", {"@jaula 3"}}}.dump()));
  ASSERT_EQ(r.status, 200) << r.bruto;
  const Json teste_jaula = Json::parse(r.corpo);
  EXPECT_EQ(teste_jaula["estado"], "feito") << r.corpo << v.contexto();
  EXPECT_EQ(teste_jaula["aconteceu"], 1) << r.corpo;
  EXPECT_EQ(teste_jaula["falhas"], Json::array()) << r.corpo;
  const Json depois = pc.ver()["ordens"];
  bool jaula = false;
  for (const auto& o : depois) jaula = jaula || (o["op"] == "jaula" && o["ordem"]["s"] == 3);
  EXPECT_TRUE(jaula) << depois.dump();
  // The bridge's "OK 1", as the action's line tells it: the line may reach the diary just after
  // the test's answer.
  EXPECT_TRUE(v.no_diario("[Jaula] JAULA (Bedrock): você fica 3s lá dentro")) << v.diario();
}

// A game on this PC, set up with its add-on answering, and the live started.
struct LiveNoBedrock {
  int painel = pares::porta_livre();
  int porta = pares::porta_livre();
  std::unique_ptr<teste::ProgramaReal> v;
  teste_mundo::JogoComMundo pc;

  // `pacote` false: a world without the add-on.
  void comecar(const std::string& acoes = "", const std::string& jogador = "Ana", const Json& mais = Json::object(),
               bool pacote = true) {
    Json ajustes = ajustes_bedrock(painel, porta);
    ajustes["jogador"] = jogador;
    for (const auto& [k, x] : mais.items()) ajustes[k] = x;
    ASSERT_NO_FATAL_FAILURE(abrir_bedrock(v, ajustes, acoes));
    if (!pacote) pc.mudar({{"pacote", false}});
    pc.conectar(porta, "/abcd");
    if (pacote)
      ASSERT_EQ(cartao([](const Json& e) { return e["addon"] == "0.4.0"; })["addon"], "0.4.0") << v->contexto();
    else
      ASSERT_TRUE(v->no_diario("Bedrock: pacote Vantiro NÃO respondeu (está ativo no mundo?)")) << v->diario();
    v->p->escrever("iniciar\n");
    ASSERT_TRUE(v->p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v->contexto();
  }
  // The run started before any game, then a game without the add-on joins; back once the add-on
  // check has begun (its ping sent), before it ends.
  void comecar_e_conferir_sem_pacote(const std::string& acoes, const Json& mais) {
    Json ajustes = ajustes_bedrock(painel, porta);
    ajustes["jogador"] = "Ana";
    for (const auto& [k, x] : mais.items()) ajustes[k] = x;
    ASSERT_NO_FATAL_FAILURE(abrir_bedrock(v, ajustes, acoes));
    v->p->escrever("iniciar\n");
    ASSERT_TRUE(v->p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v->contexto();
    ASSERT_TRUE(v->tf.esperar_conexao(1, 30s)) << v->contexto();
    pc.mudar({{"pacote", false}});
    pc.conectar(porta, "/abcd");
    ASSERT_TRUE(teste::esperar_que([&] { return quantas("scriptevent vantiro:ping") > 0; }, 60s)) << linhas();
  }
  Json cartao(const std::function<bool(const Json&)>& pronto) { return estado_do_cartao(*v, painel, pronto); }
  std::size_t quantas(const std::string& trecho) {
    std::size_t n = 0;
    for (const auto& l : pc.linhas()) n += l.find(trecho) != std::string::npos;
    return n;
  }
  std::string linhas() {
    std::string r;
    for (const auto& l : pc.linhas()) r += l + "\n";
    return r;
  }
};

TEST(BedrockReal, MorteSoPeloPacoteECachorrosVaoAteOJogador) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar());

  // The dogs follow the streamer: each wolf goes to the player, not to itself.
  const std::string seguir = "as @e[type=wolf,tag=tf_cao,rm=0] run tp @s Ana";
  ASSERT_TRUE(teste::esperar_que([&] { return l.quantas(seguir) >= 12; }, 60s)) << l.linhas() << l.v->contexto();
  EXPECT_EQ(l.quantas("tp @s @s"), 0u) << l.linhas();
  // The death watch reads no score there: a score test's answer is no death count.
  EXPECT_EQ(l.quantas("tfmortes"), 0u) << l.linhas();
  EXPECT_EQ(l.v->p->saida().find("VOCÊ MORREU"), std::string::npos) << l.v->contexto();
  const Json antes = l.cartao([](const Json&) { return true; });

  // A death, as the add-on tells it: one reset.
  l.pc.mudar({{"tags", Json::array({"vzo.morte.evento.causa=lava"})}});
  EXPECT_TRUE(l.v->p->esperar_saida("VOCÊ MORREU", 30s)) << l.v->contexto();
  // After it, the dogs' Java-only chores (markers, forceload, NBT tests) are not tried on Bedrock:
  // nothing is refused while they keep following.
  const std::size_t depois = l.quantas(seguir);
  ASSERT_TRUE(teste::esperar_que([&] { return l.quantas(seguir) >= depois + 12; }, 60s)) << l.linhas();
  EXPECT_EQ(l.cartao([](const Json&) { return true; })["falhas"], antes["falhas"]) << l.linhas();
  EXPECT_EQ(l.quantas("forceload"), 0u) << l.linhas();
  EXPECT_EQ(l.quantas("tfmortes"), 0u) << l.linhas();
}

// The bedrock and End-portal promise on Bedrock, and one target rule for tp and kill: a gift's
// action reaches the game with its fills and setblocks made safe (the fill that would empty its box
// as the add-on's order, which keeps those blocks), nothing of the clone; a viewer's name of two
// letters is a target of both, one the rule refuses is refused by both, the reason naming it.
TEST(BedrockReal, BedrockEPortalProtegidosEUmaRegraDeAlvo) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar(teste::acao_protecao("Rosa") +
                                    "\n[Leão]\ntp {jogador} {nickname}\nkill {nickname}\nsay fim do leao\n"));
  ASSERT_TRUE(l.v->tf.esperar_conexao(1, 30s)) << l.v->contexto();
  const auto diario = [&] { return teste::ler(l.v->dados.caminho() / "registro.txt"); };
  const auto presente = [&](const std::string& nome, const std::string& gift, int msg) {
    ASSERT_TRUE(l.v->tf.enviar_evento("gift", {{"uniqueId", "u" + std::to_string(msg)}, {"nickname", nome},
                                              {"giftName", gift}, {"repeatCount", 1}, {"giftType", 1},
                                              {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", msg}}));
  };
  presente("Bia", "Rosa", 1);
  ASSERT_TRUE(teste::esperar_que([&] { return l.quantas(teste::FIM_DA_PROTECAO) >= 1; }, 60s))
      << l.linhas() << l.v->contexto();
  const auto vistas = l.pc.linhas();
  for (const auto& c : teste::casos_protecao()) {
    SCOPED_TRACE(c.linha);
    if (!c.bedrock.empty()) {
      const std::regex esperado(c.bedrock);
      EXPECT_EQ(std::count_if(vistas.begin(), vistas.end(), [&](const std::string& x) { return std::regex_match(x, esperado); }),
                1)
          << l.linhas();
    }
    for (const auto& x : vistas) {
      if (!c.cru.empty()) { EXPECT_FALSE(x.ends_with(c.cru)) << x; }
      EXPECT_NE(x, c.linha);
    }
  }
  // The add-on's own reader took the fill order whole.
  const Json ordens = l.pc.ver()["ordens"];
  bool fill_lida = false;
  for (const auto& o : ordens)
    fill_lida = fill_lida || (o["op"] == "fill" && o["ordem"]["a"] == Json::array({-2, -3, -2, 2, -1, 2}) &&
                              o["ordem"]["b"] == "air");
  EXPECT_TRUE(fill_lida) << ordens.dump();

  // tp and kill of a viewer: two letters are a target of both; 20 are too long for a player's name,
  // and both refusals say so by the name, not as if tp were missing.
  const std::string longo = "Bia_abcdefghijklmnopq";
  presente("Al", "Leão", 2);
  presente(longo, "Leão", 3);
  ASSERT_TRUE(teste::esperar_que([&] { return l.quantas("say fim do leao") >= 2; }, 60s)) << l.linhas();
  EXPECT_EQ(l.quantas("tp @s Al"), 1u) << l.linhas();
  EXPECT_EQ(l.quantas("kill Al"), 1u) << l.linhas();
  EXPECT_EQ(l.quantas(longo), 0u) << l.linhas();
  const std::string motivo = "ERRO alvo '" + longo.substr(0, 20) + "' não existe no Bedrock";
  EXPECT_TRUE(teste::esperar_que([&] {
    const std::string d = diario();
    return d.find("| tp Ana " + longo + " -> " + motivo) != std::string::npos &&
           d.find("| kill " + longo + " -> " + motivo) != std::string::npos;
  }, 30s)) << diario();
  EXPECT_EQ(diario().find("tp não existe no Bedrock"), std::string::npos);
}

TEST(BedrockReal, SoquetesMudosNaoTiramOJogoDestePc) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  std::unique_ptr<teste::ProgramaReal> programa;
  ASSERT_NO_FATAL_FAILURE(abrir_bedrock(programa, ajustes_bedrock(painel, porta)));
  teste::ProgramaReal& v = *programa;

  // Idle sockets from this PC, more than an address may hold in upgrade at once: the game still joins.
  std::vector<std::unique_ptr<teste_bedrock::ClienteBruto>> mudos;
  for (int i = 0; i < 6; ++i) mudos.push_back(std::make_unique<teste_bedrock::ClienteBruto>(porta));
  teste_mundo::JogoComMundo pc;
  pc.conectar(porta);
  EXPECT_NO_THROW(pc.esperar("cifra", 10.0)) << v.contexto();
  Json estado = estado_do_cartao(v, painel, [](const Json& e) { return e["addon"] == "0.4.0"; });
  ASSERT_EQ(estado["conectado"], true) << estado.dump();

  // A link from this PC that upgrades and then answers nothing is closed and never takes the place.
  pares::JogoBedrockFalso mudo;
  mudo.conectar(porta, {{"cifra", "silencio"}, {"respostas", "nenhuma"}}, "/");
  mudo.esperar("aberto", 10.0);
  EXPECT_NO_THROW(mudo.esperar("fechado", 60.0));
  std::string diario;
  EXPECT_TRUE(teste::esperar_que(
      [&] {
        std::ifstream in(v.dados.caminho() / "registro.txt");
        diario.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return diario.find("não respondeu a nenhum comando") != std::string::npos;
      },
      60s))
      << diario;
  estado = estado_do_cartao(v, painel, [](const Json&) { return true; });
  EXPECT_EQ(estado["conectado"], true) << estado.dump();
  EXPECT_EQ(estado["addon"], "0.4.0") << estado.dump();
  for (const auto& r : pc.relatos()) EXPECT_NE(r.value("ev", ""), "fechado") << r.dump();
}

// The game's state on the panel is the state of the game the commands go to. Bedrock chosen and no
// Bedrock game in: the commands take the Java API, and its answers are the state. A Bedrock game
// in: the bridge takes the commands, and the Java API is not knocked at. The Bedrock game gone: the
// Java road again, and a Java API that refuses shows the game gone.
TEST(BedrockReal, OEstadoDoJogoEDoCaminhoDosComandos) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  std::string motivo;
  ASSERT_TRUE(teste_mundo::JogoComMundo::disponivel(&motivo)) << motivo;
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  auto sondas = std::make_shared<std::atomic<int>>(0);
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  teste::OpcoesProgramaReal op;
  op.extra = ajustes_bedrock(painel, porta);
  op.saltos = &saltos;
  op.preparar_jogo = [sondas](pares::ModJogo& jogo) {
    jogo.rotas([sondas](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.metodo == "GET" && p.alvo == "/v1/server") ++*sondas;
      return std::nullopt;
    });
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const auto no_painel = [&] {
    const Json f = Json::parse(teste::bruto(painel, teste::pedido("GET", "/api/estado")).corpo, nullptr, false);
    return f.is_object() && f.contains("status") && f["status"].is_object() ? f["status"].value("minecraft", "")
                                                                             : std::string();
  };
  EXPECT_TRUE(saltos.saltar_ate([&] { return no_painel() == "ok"; }, 1.0, 30)) << no_painel() << v.contexto();
  EXPECT_GT(sondas->load(), 0);

  auto pc = std::make_unique<teste_mundo::JogoComMundo>();
  pc->conectar(porta);
  Json estado = estado_do_cartao(v, painel, [](const Json& e) { return e["addon"] == "0.4.0"; });
  ASSERT_EQ(estado["conectado"], true) << estado.dump() << v.contexto();
  // Twenty seconds of the program's clock, four probes' worth: at most one that had left already.
  const int antes = sondas->load();
  saltos.saltar_ate([] { return false; }, 1.0, 20);
  EXPECT_LE(sondas->load(), antes + 1);
  EXPECT_EQ(no_painel(), "ok");

  // The game freezes with its link open: down on the panel and in the diary, as a frozen Java game
  // is, its alert once the silence lasts; answering again, it is back with its return line.
  pc->congelar(true);
  EXPECT_TRUE(saltos.saltar_ate([&] { return no_painel() == "fora"; }, 1.0, 30)) << no_painel() << v.contexto();
  EXPECT_TRUE(saltos.saltar_ate(
      [&] { return v.diario().find("O MINECRAFT ESTÁ SEM RESPOSTA HÁ") != std::string::npos; }, 1.0, 40))
      << v.diario();
  EXPECT_NE(v.diario().find("o Minecraft Bedrock parou de responder aos comandos, com a conexão aberta"),
            std::string::npos)
      << v.diario();
  const Json calado = estado_do_cartao(v, painel, [](const Json& e) { return e.value("sem_resposta_s", 0) >= 20; });
  EXPECT_GE(calado.value("sem_resposta_s", 0), 20) << calado.dump();
  EXPECT_EQ(calado["conectado"], true) << calado.dump();
  // The Java API is not the frozen game: it is not knocked at meanwhile.
  EXPECT_LE(sondas->load(), antes + 1);
  pc->congelar(false);
  EXPECT_TRUE(saltos.saltar_ate([&] { return no_painel() == "ok"; }, 1.0, 30)) << no_painel() << v.contexto();
  EXPECT_TRUE(teste::esperar_que(
      [&] { return v.diario().find("o Minecraft VOLTOU a responder depois de") != std::string::npos; }, 60s))
      << v.diario();
  const Json de_volta = estado_do_cartao(v, painel, [](const Json& e) { return e.value("sem_resposta_s", -1) == 0; });
  EXPECT_EQ(de_volta.value("sem_resposta_s", -1), 0) << de_volta.dump();

  // The Java API goes away, then the Bedrock game leaves.
  v.jogo.servidor().cair();
  pc.reset();
  EXPECT_TRUE(saltos.saltar_ate([&] { return no_painel() == "fora"; }, 1.0, 30)) << no_painel() << v.contexto();
  EXPECT_TRUE(teste::esperar_que(
      [&] {
        return v.diario().find("o mod não respondeu (não consegui conectar a 127.0.0.1:" +
                               std::to_string(v.jogo.porta())) != std::string::npos;
      },
      60s))
      << v.diario();
}

// The kit for a streamer whose gamertag holds blanks, by every road that gives it: "Dar o kit
// agora" on the panel, the console word, and the respawn after a death. Each reaches the player as
// the streamer (the enchanted items through the add-on), and the card says it was given.
TEST(BedrockReal, KitDeUmGamertagComEspacos) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar("", "Ana Maria Silva"));
  const auto itens = [&] { return l.quantas("scriptevent vantiro:item "); };
  const auto dar = [&](long long n) {
    return teste::get_ate(l.painel, "/api/modulos/kits/estado", [&](const Json& e) {
      return e.contains("dar") && e["dar"].value("n", 0LL) >= n && e["dar"].value("estado", "") != "rodando";
    })["dar"];
  };
  // The panel's button.
  const teste::Resposta r = teste::bruto(
      l.painel, teste::pedido("POST", "/api/modulos/kits/dar", "X-Painel: 1\r\nContent-Type: application/json\r\n", "{}"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  const long long n = Json::parse(r.corpo).value("dar", 0LL);
  const Json pelo_painel = dar(n);
  EXPECT_EQ(pelo_painel.value("estado", ""), "feito") << pelo_painel.dump() << l.linhas();
  EXPECT_EQ(pelo_painel.value("erro", ""), "") << pelo_painel.dump();
  const std::size_t pelo_botao = itens();
  EXPECT_GT(pelo_botao, 0u) << l.linhas();
  // The console word, the same kit again.
  l.v->p->escrever("kit\n");
  const Json pelo_console = dar(n + 1);
  EXPECT_EQ(pelo_console.value("estado", ""), "feito") << pelo_console.dump() << l.linhas();
  EXPECT_GT(itens(), pelo_botao) << l.linhas();
  // Respawn: the kit given once the player is alive again, tagged as given.
  l.v->p->escrever("kit sim\n");
  ASSERT_TRUE(l.v->p->esperar_saida("ao renascer / entrar no mundo: SIM", 30s)) << l.v->contexto();
  // The kit for entering the world already sent its own tag line: the respawn's is the next one.
  const std::size_t antes = itens();
  const std::size_t marcas = l.quantas("tag @s add qzv_kit_ok");
  l.pc.mudar({{"tags", Json::array({"vzo.morte.evento.causa=lava"})}});
  ASSERT_TRUE(l.v->p->esperar_saida("VOCÊ MORREU", 30s)) << l.v->contexto();
  EXPECT_TRUE(teste::esperar_que([&] { return l.quantas("tag @s add qzv_kit_ok") > marcas; }, 60s)) << l.linhas();
  EXPECT_GT(itens(), antes) << l.linhas();
  // The name never went out unquoted, and no line was refused as someone else's.
  for (const auto& x : l.pc.linhas()) {
    if (x.find("Ana Maria Silva") != std::string::npos) { EXPECT_NE(x.find("\"Ana Maria Silva\""), std::string::npos) << x; }
    EXPECT_EQ(x.find("não existe no Bedrock"), std::string::npos) << x;
  }
  EXPECT_EQ(teste::ler(l.v->dados.caminho() / "registro.txt").find("para outra pessoa"), std::string::npos);
}


// Text a viewer chose, hostile in every way, through the Bedrock translator: each line the game
// receives keeps the shape the streamer wrote (a word stays a word, a rawtext keeps its plain text
// parts, a quoted name stays one string), and nothing becomes a selector or a second line; a word
// too long for a gamertag is refused by the target rule and never sent.
TEST(BedrockReal, TextoDoEspectadorNuncaViraSintaxe) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar("[moedas 7]\n"
                                    "say n={nickname} u={username} p={presente}\n"
                                    "tellraw @a {\"text\":\"{nickname}|{username}|{presente}\"}\n"
                                    "title @a title {\"text\":\"{nickname}\"}\n"
                                    "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"{nickname}\"}'}\n"
                                    "kill {nickname}\n"
                                    "give {username} stone 1\n"
                                    "say fim da rosa {id}\n"));
  ASSERT_TRUE(l.v->tf.esperar_conexao(1, 30s)) << l.v->contexto();
  const std::regex palavra("[A-Za-z0-9_.\\-]+");
  int msg = 0;
  for (const std::string& h : teste::textos_hostis()) {
    SCOPED_TRACE(h);
    const std::size_t antes = l.pc.linhas().size();
    ++msg;
    ASSERT_TRUE(l.v->tf.enviar_evento("gift", {{"uniqueId", h + std::to_string(msg)}, {"nickname", h},
                                              {"giftName", h.empty() ? "Rosa" : h}, {"repeatCount", 1},
                                              {"giftType", 1}, {"repeatEnd", true}, {"diamondCount", 7},
                                              {"msgId", 100 + msg}}));
    std::vector<std::string> cs;
    ASSERT_TRUE(teste::esperar_que(
        [&] {
          cs = l.pc.linhas();
          for (std::size_t i = antes; i < cs.size(); ++i)
            if (cs[i].rfind("say fim da rosa", 0) == 0) return true;
          return false;
        },
        60s))
        << l.linhas() << l.v->contexto();
    std::set<std::string> vistos;
    std::string recebidos;
    for (std::size_t i = antes; i < cs.size(); ++i) {
      const std::string& c = cs[i];
      recebidos += c + "\n";
      SCOPED_TRACE(c);
      EXPECT_EQ(c.find_first_of("\n\r"), std::string::npos);
      for (const char* sep : {"\u2028", "\u2029", "\u0085"}) EXPECT_EQ(c.find(sep), std::string::npos);
      const auto raw = c.find("{\"rawtext\":");
      if (c.rfind("kill ", 0) == 0) {
        vistos.insert("kill");
        EXPECT_TRUE(std::regex_match(c.substr(5), palavra));
      } else if (c.rfind("give ", 0) == 0 && c.ends_with(" stone 1")) {
        vistos.insert("give");
        EXPECT_TRUE(std::regex_match(c.substr(5, c.size() - 13), palavra));
      } else if (c.rfind("say n=", 0) == 0) {
        vistos.insert("say");
        EXPECT_EQ(c.find('@'), std::string::npos);
      } else if (raw != std::string::npos && (c.rfind("tellraw @a ", 0) == 0 || c.rfind("titleraw @a title ", 0) == 0)) {
        vistos.insert(c.substr(0, 5));
        const Json v = Json::parse(c.substr(raw), nullptr, false);
        ASSERT_TRUE(v.is_object() && v.size() == 1 && v["rawtext"].is_array()) << c;
        for (const auto& parte : v["rawtext"]) EXPECT_TRUE(parte.is_object() && parte.size() == 1 && parte["text"].is_string()) << c;
      } else if (c.rfind("summon zombie ", 0) == 0) {
        vistos.insert("summon");
        // The name, when the line carries one, is one quoted string.
        std::size_t aspas = 0;
        for (std::size_t k = 0; k < c.size(); ++k)
          if (c[k] == '"' && (k == 0 || c[k - 1] != '\\')) ++aspas;
        EXPECT_TRUE(aspas == 0 || aspas == 2) << c;
        EXPECT_EQ(c.find('\\'), std::string::npos) << c;
      }
    }
    // kill and give may be missing: a word too long for a gamertag is refused by the target rule.
    for (const char* forma : {"say", "tellr", "title", "summon"}) EXPECT_EQ(vistos.count(forma), 1u) << forma << "\n" << recebidos;
  }
}

// Blocks asked for in the chat on Bedrock by viewers whose names are hostile, and hostile block
// requests: only a real block is placed, what is no block reaches nothing, and each announcement
// is a rawtext of plain text parts on one line.
TEST(BedrockReal, PedidosDeBlocoComTextoHostil) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar("", "Ana", Json{{"modo_chat", "chunks"}}));
  ASSERT_TRUE(l.v->tf.esperar_conexao(1, 30s)) << l.v->contexto();
  std::vector<std::pair<std::string, std::string>> pedidos;  // (nickname, comment)
  for (const std::string& h : teste::textos_hostis()) pedidos.emplace_back(h, "pedra");
  for (const std::string& h : teste::textos_hostis()) pedidos.emplace_back("Bia", h);
  for (const char* c : {"pedra\nop x", "stone[waterlogged=true]", "stone{Command:\"op x\"}", "#minecraft:logs",
                        "pedra @a", "{\"text\":\"pedra\"}", "stone\u2028op x", "minecraft:command_block",
                        "pedra\"}]}", "pedra\u00a7k"})
    pedidos.emplace_back("Caio", c);
  int n = 0;
  for (const auto& [nick, texto] : pedidos) {
    ++n;
    ASSERT_TRUE(l.v->tf.enviar_evento("chat", {{"uniqueId", "v" + std::to_string(n)}, {"nickname", nick},
                                              {"comment", texto}, {"followRole", 1}}));
  }
  // The hostile names' requests all arrive; a marker request after the rest ends the wait.
  ASSERT_TRUE(l.v->tf.enviar_evento("chat", {{"uniqueId", "fim"}, {"nickname", "Fim"}, {"comment", "terra"}, {"followRole", 1}}));
  const std::string chunk = "scriptevent vantiro:chunk ";
  ASSERT_TRUE(teste::esperar_que([&] { return l.quantas(chunk + "{") > 0 && l.quantas("\"b\":\"dirt\"") >= 1; }, 240s))
      << l.linhas() << l.v->contexto();
  std::map<std::string, std::size_t> blocos;  // what each chunk order places
  for (const auto& c : l.pc.linhas()) {
    SCOPED_TRACE(c);
    EXPECT_EQ(c.find_first_of("\n\r"), std::string::npos);
    for (const char* sep : {"\u2028", "\u2029", "\u0085", "\u202e"}) EXPECT_EQ(c.find(sep), std::string::npos);
    if (const auto raw = c.find("{\"rawtext\":"); raw != std::string::npos) {
      // The announcement: the viewer's text only inside its plain text parts.
      const Json v = Json::parse(c.substr(raw), nullptr, false);
      ASSERT_TRUE(v.is_object() && v.size() == 1 && v["rawtext"].is_array()) << c;
      for (const auto& parte : v["rawtext"]) EXPECT_TRUE(parte.is_object() && parte.size() == 1 && parte["text"].is_string()) << c;
      continue;
    }
    for (const char* fora : {"op x", "command_block", "logs", "waterlogged", "clickEvent", "selector", "Command"})
      EXPECT_EQ(c.find(fora), std::string::npos) << fora;
    if (c.rfind(chunk, 0) == 0) {
      const Json v = Json::parse(c.substr(chunk.size()), nullptr, false);
      ASSERT_TRUE(v.is_object() && v["b"].is_string()) << c;
      ++blocos[v["b"].get<std::string>()];
    }
  }
  // Only the real blocks asked for: the hostile names' stone (and the comments that begin with
  // its name), and the marker's dirt.
  EXPECT_GE(blocos["stone"], teste::textos_hostis().size()) << l.linhas();
  EXPECT_EQ(blocos.size(), 2u) << l.linhas();
  teste::sem_controles_de_espectador(l.v->diario());
  teste::sem_controles_de_espectador(l.v->p->saida());
}

// A world without the add-on: a block request neither waits for a swap nobody makes nor counts one
// as done. Around the player (plain fills) it is done; in the chunk, whose fills only the add-on
// makes, it fails at once with the reason, and so does a gift's line the add-on would carry out.
TEST(BedrockReal, MundoSemOPacoteNaoEsperaNemContaComoFeito) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  for (const char* area : {"centro", "chunk"}) {
    SCOPED_TRACE(area);
    LiveNoBedrock l;
    ASSERT_NO_FATAL_FAILURE(l.comecar("[Rosa]\nspreadplayers 0 0 0 20 false @s\ntp @s ~ ~ ~\n", "Ana",
                                      Json{{"modo_chat", "chunks"}, {"modo_area", area}}, false));
    ASSERT_TRUE(l.v->tf.esperar_conexao(1, 30s)) << l.v->contexto();
    ASSERT_TRUE(l.v->tf.enviar_evento("chat", {{"uniqueId", "v1"}, {"nickname", "Bia"}, {"comment", "pedra"}, {"followRole", 1}}));
    const bool centro = std::string(area) == "centro";
    if (centro) {
      // The plain blocks' fills go; the block tags', which Bedrock lacks, are refused and said so.
      ASSERT_TRUE(l.v->p->esperar_saida("Pedido concluído", 120s)) << l.v->contexto();
      EXPECT_GT(l.quantas("fill ~-8 "), 0u) << l.linhas();
    } else {
      // The summary names the missing add-on, not the other refusals of the same request.
      ASSERT_TRUE(l.v->p->esperar_saida("NÃO concluído: o jogo recusou os comandos (" + pb_sem_pacote().substr(0, 40), 120s))
          << l.v->contexto();
    }
    // A gift whose spread teleport only the add-on does: the reason, not a wait.
    ASSERT_TRUE(l.v->tf.enviar_evento("gift", {{"uniqueId", "g1"}, {"nickname", "Caio"}, {"giftName", "Rosa"},
                                               {"repeatCount", 1}, {"diamondCount", 1}}));
    ASSERT_TRUE(teste::esperar_que([&] { return l.quantas("tp @s ~ ~ ~") > 0; }, 120s)) << l.linhas();
    ASSERT_TRUE(l.v->no_diario(pb_sem_pacote())) << l.v->diario();
    const std::string saida = l.v->p->saida();
    // The start does not promise the swap inside the game.
    EXPECT_EQ(saida.find("conectado: troca da chunk dentro do jogo"), std::string::npos) << saida;
    EXPECT_NE(saida.find("Aviso: o Minecraft Bedrock entrou sem o pacote Vantiro responder"), std::string::npos) << saida;
    EXPECT_EQ(l.quantas("scriptevent vantiro:chunk"), 0u) << l.linhas();
    EXPECT_EQ(l.quantas("scriptevent vantiro:fillc"), 0u) << l.linhas();
    EXPECT_EQ(l.quantas("scriptevent vantiro:tpal"), 0u) << l.linhas();
    EXPECT_EQ(saida.find("blocos trocados pelo mod"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("passou de 30 s"), std::string::npos) << saida;
    if (!centro) { EXPECT_EQ(saida.find("Pedido concluído"), std::string::npos) << saida; }
  }
}

// The run started before the game joins without the add-on, a request and a cage sent while the
// add-on is being checked: once the check ends they stop waiting for it and are not reported done,
// and the console, which had nothing to say at the start, says why.
TEST(BedrockReal, PedidoDuranteAConferenciaDoPacote) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar_e_conferir_sem_pacote("[Rosa]\n@jaula 5\n", Json{{"modo_chat", "chunks"}}));
  ASSERT_TRUE(l.v->tf.enviar_evento("chat", {{"uniqueId", "v1"}, {"nickname", "Bia"}, {"comment", "pedra"}, {"followRole", 1}}));
  ASSERT_TRUE(l.v->tf.enviar_evento("gift", {{"uniqueId", "g1"}, {"nickname", "Caio"}, {"giftName", "Rosa"},
                                             {"repeatCount", 1}, {"diamondCount", 1}}));
  ASSERT_TRUE(l.v->p->esperar_saida("JAULA (Bedrock): ERRO o pacote Vantiro não respondeu", 120s)) << l.v->contexto();
  // The swap ends as not done with the reason (or, come after the check, its fills fail with it).
  ASSERT_TRUE(l.v->p->esperar_saida(pb_sem_pacote(), 120s)) << l.v->contexto();
  ASSERT_TRUE(l.v->p->esperar_saida(std::string(programa::minecraft::AVISO_SEM_PACOTE_BEDROCK), 60s)) << l.v->contexto();
  const std::string saida = l.v->p->saida();
  EXPECT_EQ(saida.find("passou de 30 s"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("blocos trocados pelo mod"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Pedido concluído"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("conectado: troca da chunk dentro do jogo"), std::string::npos) << saida;
}

// A Drops choice made while the add-on is being checked, in a world without it: the choice ends
// with the reason (or, come after the check, waits and leaves the queue with it); no switch-off is
// tried against the missing add-on.
TEST(BedrockReal, DropsDuranteAConferenciaDoPacote) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(
      l.comecar_e_conferir_sem_pacote("", Json{{"modo_chat", "drops"}, {"drops_validade_segundos", 10}}));
  ASSERT_TRUE(l.v->tf.enviar_evento("chat", {{"uniqueId", "bia"}, {"nickname", "Bia"}, {"comment", "diamante"}, {"followRole", 1}}));
  const std::string acabou = "DROPS: a escolha de Bia (1x Diamante) não vale: " + pb_sem_pacote();
  const std::string venceu = "não ficou pronto a tempo: No Bedrock o modo Drops vai pelo pacote Vantiro";
  ASSERT_TRUE(teste::esperar_que([&] {
    const std::string s = l.v->p->saida();
    return s.find(acabou) != std::string::npos || s.find(venceu) != std::string::npos;
  }, 120s)) << l.v->contexto();
  const std::string saida = l.v->p->saida();
  EXPECT_EQ(saida.find("ao desligar os drops"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("o Minecraft não respondeu (aberto"), std::string::npos) << saida;
}

// The Drops mode in a world without the add-on, which is what gives the drops on Bedrock: the card
// says so, and a viewer's choice waits for it and leaves the queue with that reason, nothing sent
// to the add-on.
TEST(BedrockReal, DropsSemOPacoteDizPorQue) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  LiveNoBedrock l;
  ASSERT_NO_FATAL_FAILURE(l.comecar("", "Ana", Json{{"modo_chat", "drops"}, {"drops_validade_segundos", 10}}, false));
  ASSERT_TRUE(l.v->tf.esperar_conexao(1, 30s)) << l.v->contexto();
  const Json pacote = estado_do_cartao(
      *l.v, l.painel, [](const Json& e) { return e["pacote"]["estado"] == "erro"; }, "/api/modulos/drops/estado")["pacote"];
  EXPECT_EQ(pacote["estado"], "erro") << pacote.dump();
  EXPECT_NE(pacote["msg"].get<std::string>().find("pacote Vantiro, que não respondeu"), std::string::npos) << pacote.dump();
  ASSERT_TRUE(l.v->tf.enviar_evento("chat", {{"uniqueId", "bia"}, {"nickname", "Bia"}, {"comment", "diamante"}, {"followRole", 1}}));
  ASSERT_TRUE(l.v->p->esperar_saida("não ficou pronto a tempo: No Bedrock o modo Drops vai pelo pacote Vantiro, que não respondeu", 120s))
      << l.v->contexto();
  EXPECT_EQ(l.quantas("scriptevent vantiro:drops"), 0u) << l.linhas();
  EXPECT_EQ(l.v->p->saida().find("o Minecraft não respondeu (aberto"), std::string::npos) << l.v->p->saida();
}

}  // namespace

namespace {

// Every port the Bedrock bridge may take held by another program: the console word says so in
// Portuguese and names the port; the system's own words go only to the diary.
TEST(BedrockReal, PortasDeOutroProgramaDitasEmPortugues) {
  const int painel = pares::porta_livre();
  const int porta = pares::portas_livres_seguidas(4);
  ASSERT_NE(porta, 0);
  boost::asio::io_context io;
  std::vector<boost::asio::ip::tcp::acceptor> outros;
  for (int i = 0; i < 4; ++i)
    outros.emplace_back(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                           static_cast<unsigned short>(porta + i)));
  teste::ProgramaReal v(teste::OpcoesProgramaReal{.extra = ajustes_bedrock(painel, porta)});
  const std::string linha =
      "Bedrock: porta fechada (porta ocupada (outro programa já usa a porta " + std::to_string(porta + 3) + "))";
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  v.p->escrever("bedrock\n");
  ASSERT_TRUE(v.p->esperar_saida(linha, 60s)) << v.contexto();
  EXPECT_TRUE(teste::esperar_que([&] { return v.diario().find("Bedrock: não consegui usar o endereço na porta") != std::string::npos; }, 60s))
      << v.diario();
}

}  // namespace
