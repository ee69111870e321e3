// The Mobs mode: reading and queuing comments, the pack upkeep against a fake game whose log the
// probe reads, the loop's turns (interval from activation, expiry, retry, new world), the routes,
// the gift re-roll, and the panel's state read from another thread while the loop runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "modulos/aleatorio/aleatorio.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_modos.hpp"
#include "modulos/apoio_versao.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace {

namespace al = modulos::aleatorio;
namespace AL = programa::aleatorio_logica;
using json = nlohmann::ordered_json;

std::shared_ptr<const AL::CatalogoMobs> mobs() {
  static const auto c = AL::ler_mobs(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/mobs_mc.json");
  return c;
}

struct Mobs : ::testing::Test {
  teste::LacoManual l;
  teste::JogoFalso jogo;
  teste::ContextoTeste t{json{{"modo_chat", "aleatorio"}, {"jogador", "Streamer01"}}};
  std::vector<std::pair<std::string, std::optional<std::string>>> instalados;
  bool instalado = true;
  std::optional<std::string> recusa;  // what writing the pack answers instead of success
  bool falhar_catalogo = false;
  std::unique_ptr<al::Modulo> m;

  void SetUp() override {
    jogo.ligar(*t.ctx);
    al::Dependencias d;
    d.carregar_mobs = [this] {
      if (falhar_catalogo) throw std::runtime_error("sem lista");
      return mobs();
    };
    d.instalar = [this](const std::string& pasta, const std::optional<std::string>& semente, bool) {
      instalados.emplace_back(pasta, semente);
      if (recusa) return programa::drops_logica::Instalacao{false, *recusa};
      instalado = true;
      return programa::drops_logica::Instalacao{true, pasta};
    };
    d.instalado_ok = [this](const std::string&, bool) { return instalado; };
    d.existe = [this](const std::string&) { return instalado; };
    d.nova_semente = [] { return std::string("abc123"); };
    m = std::make_unique<al::Modulo>(*t.ctx, std::move(d));
    m->jogo.em_linha = true;
  }
  void passo() { ASSERT_TRUE(teste::rodar(l, [this] { return m->_passo(); })); }
  void cfg(const std::function<void(json&)>& f) { t.store.alterar(f); }
  bool tem_linha(const std::string& parte) {
    for (const auto& c : t.console_())
      if (c.find(parte) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Mobs, ReadsCommentsAndQueuesWithPriorityAndCap) {
  auto e = m->entender("zumbi");
  EXPECT_EQ(e.escolha, "zombie");
  EXPECT_EQ(e.detalhe, 1);
  EXPECT_EQ(m->entender("xyzw qwerty").detalhe, "não é um mob");
  cfg([](json& c) { c["aleatorio_mobs_proibidos"] = json::array({"zombie"}); });
  EXPECT_EQ(m->entender("zumbi").detalhe, "mob proibido (" + mobs()->nome("zombie") + ")");
  falhar_catalogo = true;
  SetUp();  // a fresh module: the list is read at the first comment
  EXPECT_EQ(m->entender("zumbi").detalhe, "erro ao ler a lista de mobs (sem lista)");  // the reason, no type
  falhar_catalogo = false;
  EXPECT_TRUE(m->entender("porco").escolha.is_string());  // the next comment tries again

  // [prio, prio, plain]: a priority one goes to position 3, a plain one to 4; the one in force
  // counts one turn ahead.
  EXPECT_EQ(m->enfileirar("a", "A", "pig", 1, "Porco", true).second, 1);
  EXPECT_EQ(m->enfileirar("b", "B", "pig", 1, "Porco", true).second, 2);
  EXPECT_EQ(m->enfileirar("c", "C", "pig", 1, "Porco").second, 3);
  EXPECT_EQ(m->enfileirar("d", "D", "pig", 1, "Porco", true).second, 3);
  m->fila.trocar_atual(std::make_shared<modulos::modo_fila::Atual>());
  EXPECT_EQ(m->enfileirar("e", "E", "pig", 1, "Porco").second, 6);
  cfg([](json& c) { c["aleatorio_fila_maxima"] = 5; });
  auto r = m->enfileirar("f", "F", "pig", 1, "Porco", true);
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second, "fila cheia");
}

TEST_F(Mobs, SettingsReadersClamp) {
  struct Caso {
    json v;
    double esperado;
  };
  for (const auto& c : std::vector<Caso>{{"abc", 15}, {0, 1}, {500, 120}, {"30", 30}, {true, 1}, {nullptr, 15}}) {
    cfg([&](json& j) { j["aleatorio_intervalo"] = c.v; });
    EXPECT_EQ(m->_intervalo(), c.esperado) << c.v.dump();
  }
  cfg([](json& j) { j["modo_chat"] = "ALEATORIO"; });
  EXPECT_TRUE(m->ligado());
  cfg([](json& j) { j.erase("modo_chat"); });
  EXPECT_FALSE(m->ligado());
  EXPECT_FALSE(m->precisa_pacote());
  cfg([](json& j) { j["drops_sorteados"] = {{"chunks", true}}; });
  EXPECT_TRUE(m->precisa_pacote());
  // A value that is no map reads as empty with one diary line, and the module still loads.
  cfg([](json& j) { j["drops_sorteados"] = json::array({1}); });
  EXPECT_FALSE(m->sorteio_quer());
  EXPECT_FALSE(m->sorteio_quer());
  EXPECT_EQ(t.textos("ALEATORIO").size(), 1u);
  EXPECT_NO_THROW(SetUp());
}

TEST_F(Mobs, UpkeepFindsThePackAliveWithOneProbe) {
  passo();
  EXPECT_EQ(m->pacote().estado, "ok");
  EXPECT_EQ(m->pacote().msg, "Sorteio ligado no mundo 'Mundo1'.");
  EXPECT_TRUE(jogo.com("reload").empty());
  EXPECT_TRUE(instalados.empty());
  EXPECT_EQ(jogo.com("say [QZV] ok").size(), 1u);
}

TEST_F(Mobs, UpkeepWritesAndReloadsWhenFilesAreMissingAndReportsAStuckPack) {
  instalado = false;
  jogo.pacote_vivo = false;
  passo();
  ASSERT_EQ(instalados.size(), 1u);
  EXPECT_FALSE(instalados[0].second);  // no new draw: the world's seed is kept
  // reload, enable, reload: three attempts, then the error.
  EXPECT_EQ(jogo.com("reload").size(), 2u);
  EXPECT_EQ(jogo.com(AL::comando_ligar_pacote()).size(), 1u);
  EXPECT_EQ(m->pacote().estado, "erro");
  EXPECT_TRUE(tem_linha("ALEATÓRIO: O pacote está no mundo 'Mundo1', mas o jogo não o ligou."));
  // The next upkeep waits 40 s.
  jogo.cmds.clear();
  l.avancar(39);
  passo();
  EXPECT_TRUE(jogo.cmds.empty());
}

// A pack the world refuses (a link among its folders) is said on the console and in the diary,
// not only in the panel's pack state.
TEST_F(Mobs, PacoteRecusadoEDitoNoConsole) {
  instalado = false;
  recusa = "'datapacks' é um link simbólico: por segurança o programa não grava";
  passo();
  EXPECT_EQ(m->pacote().estado, "erro");
  EXPECT_EQ(m->pacote().msg, *recusa);
  EXPECT_TRUE(tem_linha("ALEATÓRIO: " + *recusa));
}

// A game that answers but refuses (a world without cheats, the mod's error): the first upkeep runs
// whole and tells the refusal once in the game's words, on the console and the card; then for ten
// minutes only the probe's first line goes out, quietly, once a minute; when the answer changes
// the upkeep runs again by itself, says so once and holds.
void recusa_e_volta(Mobs& f, const std::string& resposta, const std::string& cartao) {
  auto [l, jogo, t, m] = std::tie(f.l, f.jogo, f.t, f.m);
  jogo.resposta = resposta;
  jogo.pacote_vivo = false;
  f.passo();
  EXPECT_EQ(m->pacote().estado, "erro");
  EXPECT_EQ(m->pacote().msg.rfind(cartao, 0), 0u) << m->pacote().msg;
  ASSERT_EQ(t.console_().size(), 1u);
  EXPECT_EQ(t.console_()[0].rfind("ALEATÓRIO: o", 0), 0u) << t.console_()[0];
  EXPECT_NE(t.console_()[0].find("recusou os comandos do modo Mobs"), std::string::npos) << t.console_()[0];
  jogo.cmds.clear();
  for (int i = 0; i < 100; ++i) {
    l.avancar(6, 1);
    f.passo();
  }
  EXPECT_GE(jogo.cmds.size(), 9u);
  EXPECT_LE(jogo.cmds.size(), 10u);
  for (const auto& c : jogo.cmds) EXPECT_EQ(c, AL::comandos_sonda("000000").first);
  EXPECT_EQ(t.console_().size(), 1u);
  EXPECT_EQ(m->pacote().msg.rfind(cartao, 0), 0u) << m->pacote().msg;
  // Cheats on.
  jogo.resposta.clear();
  jogo.pacote_vivo = true;
  for (int i = 0; i < 20 && m->pacote().estado != "ok"; ++i) {
    l.avancar(6, 1);
    f.passo();
  }
  EXPECT_EQ(m->pacote().estado, "ok");
  ASSERT_GE(t.console_().size(), 2u);
  EXPECT_EQ(t.console_()[1], "ALEATÓRIO: a resposta do jogo mudou (agora: “OK”); tento ligar o pacote de novo");
}

TEST_F(Mobs, JogoSemCheatsDizUmaVezEOlhaEmSilencio) {
  recusa_e_volta(*this, "Unknown or incomplete command, see below for error",
                 "O jogo recusou os comandos do modo Mobs: “Unknown or incomplete command, see below for error”. Ligue os cheats");
}

TEST_F(Mobs, ModComErroDizUmaVezEOlhaEmSilencio) {
  recusa_e_volta(*this, "HTTP 500 erro: Internal Server Error",
                 "O mod do jogo não aceitou os comandos do modo Mobs: o mod do jogo deu erro (HTTP 500)");
}

// Leaving the mode while the game refuses the switch-off, or its reply comes cut: said once, never
// taken for done, never sent again.
void desligar_sem_certeza(Mobs& f, const std::string& resposta, const std::string& linha) {
  f.passo();
  f.jogo.resposta = resposta;
  f.cfg([](json& c) { c["modo_chat"] = "chunks"; });
  f.passo();
  EXPECT_TRUE(f.tem_linha(linha));
  EXPECT_FALSE(f.tem_linha("sorteio desligado neste mundo"));
  f.l.avancar(7, 1);
  f.passo();
  EXPECT_EQ(f.jogo.com(AL::comando_desligar_pacote()).size(), 1u);
}

TEST_F(Mobs, DesligarRecusadoNaoEhDesligado) {
  desligar_sem_certeza(*this, "You do not have permission to use this command",
                       "ALEATÓRIO: não consegui desligar o sorteio neste mundo (o jogo recusou: You do not have permission");
}

TEST_F(Mobs, DesligarComRespostaCortadaPodeTerDesligado) {
  desligar_sem_certeza(*this, "CORTADA a resposta veio cortada (partial message)",
                       "ALEATÓRIO: o sorteio pode ter sido desligado neste mundo: " + std::string(programa::minecraft::TEXTO_CORTADA));
}

TEST_F(Mobs, TwoUpkeepsRunOneAfterTheOther) {
  std::vector<std::string> fins;
  l.iniciar([&]() -> nucleo::awaitable<void> {
    co_await m->_garantir_pacote();
    fins.push_back("painel");
  });
  l.iniciar([&]() -> nucleo::awaitable<void> {
    co_await m->_garantir_pacote();
    fins.push_back("laço");
  });
  EXPECT_TRUE(m->trava_ocupada());
  l.avancar(1.5, 0.05);  // one probe takes 1.2 s: run side by side, both would be done
  EXPECT_EQ(fins, std::vector<std::string>{"painel"});
  l.avancar(2, 0.05);
  EXPECT_EQ(fins, (std::vector<std::string>{"painel", "laço"}));
  EXPECT_EQ(jogo.com("say [QZV]").size(), 2u);  // the second probes again
  EXPECT_FALSE(m->trava_ocupada());
}

TEST_F(Mobs, SilentGameWaitsAndLaterBecomesAguardando) {
  jogo.responde = false;
  passo();
  EXPECT_EQ(m->pacote().estado, "aguardando");
  EXPECT_EQ(m->pacote().msg,
            "O Minecraft não respondeu ainda. Entre no mundo (com o mod do TikFinity) que eu confiro sozinho.");
}

TEST_F(Mobs, TurnsSpawnOnceAndFollowTheIntervalFromActivation) {
  passo();  // pack ok
  ASSERT_TRUE(m->enfileirar("u-ana", "Ana", "zombie", 1, "Zumbi").first);
  ASSERT_TRUE(m->enfileirar("u-bia", "Bia", "pig", 1, "Porco").first);
  jogo.cmds.clear();
  passo();
  // Activated, announced, spawned in the same step: the name first, then the pack's function.
  EXPECT_EQ(jogo.avisos, (std::vector<std::pair<std::string, std::string>>{{"Ana", "Zumbi"}}));
  ASSERT_EQ(jogo.cmds.size(), 2u);
  EXPECT_EQ(jogo.cmds[0], AL::comando_nome("Ana"));
  EXPECT_EQ(jogo.cmds[1], "execute as @a[name=Streamer01,limit=1] at @s run function qzv_aleatorio:m/zombie");
  EXPECT_EQ(m->nasceram(), 1);
  EXPECT_EQ(jogo.devolvidos, std::vector<std::string>{"u-ana"});
  EXPECT_TRUE(tem_linha("ALEATÓRIO: Ana escolheu Zumbi (nasce 1 mob; o próximo da fila vem 15 s depois)"));
  const double inicio = modulos::modo_fila::agora();
  // Nothing more until inicio + 15.
  for (int i = 0; i < 59; ++i) {  // up to inicio + 14.75
    l.avancar(0.25, 0.25);
    passo();
  }
  EXPECT_LT(modulos::modo_fila::agora(), inicio + 15);
  EXPECT_EQ(m->fila.atual()->nick, "Ana");
  EXPECT_EQ(jogo.com("function").size(), 1u);
  l.avancar(0.3, 0.3);
  passo();
  EXPECT_EQ(m->fila.atual()->nick, "Bia");
  EXPECT_EQ(m->total(), 2);
  // The queue empty and the turn over: the request ends.
  l.avancar(15.5, 0.25);
  passo();
  EXPECT_FALSE(m->fila.atual());
}

TEST_F(Mobs, FailedSpawnRetriesEveryTwoSecondsAndStretchesTheTurn) {
  passo();
  jogo.exec_entrega = false;
  cfg([](json& c) { c["aleatorio_intervalo"] = 1; });
  m->enfileirar("u", "Ana", "zombie", 1, "Zumbi");
  passo();
  auto a = m->fila.atual();
  ASSERT_TRUE(a);
  EXPECT_EQ(m->nasceram(), 0);
  EXPECT_DOUBLE_EQ(a->prox - a->inicio, 2.0);
  EXPECT_DOUBLE_EQ(a->fim - a->inicio, 3.0);
  jogo.cmds.clear();
  l.avancar(1.75, 0.25);
  passo();
  EXPECT_TRUE(jogo.cmds.empty());
  l.avancar(0.3, 0.3);
  passo();
  EXPECT_EQ(jogo.cmds.size(), 2u);  // name and spawn again
  // A reply saying there is no player counts as not delivered.
  jogo.exec_entrega = true;
  jogo.resposta = "SEM_JOGADOR";
  l.avancar(2.1, 0.1);
  passo();
  EXPECT_EQ(m->nasceram(), 0);
  jogo.resposta = "";
  l.avancar(2.1, 0.1);
  passo();
  EXPECT_EQ(m->nasceram(), 1);
}

TEST_F(Mobs, RequestsExpireWhileThePackIsNotReady) {
  jogo.responde = false;
  passo();  // "aguardando"
  m->enfileirar("u1", "Ana", "zombie", 1, "Zumbi");
  cfg([](json& c) { c["aleatorio_validade_segundos"] = 5; });  // read as 10
  l.avancar(9.9, 0.1);
  passo();
  EXPECT_TRUE(jogo.eventos.empty());
  l.avancar(0.2, 0.2);
  passo();
  ASSERT_EQ(jogo.eventos.size(), 1u);
  EXPECT_EQ(jogo.eventos[0]["motivo"], "o sorteio ainda não ficou pronto: " + m->pacote().msg);
  EXPECT_EQ(jogo.devolvidos, std::vector<std::string>{"u1"});
  EXPECT_EQ(m->ultimo_erro(), jogo.eventos[0]["motivo"]);
}

TEST_F(Mobs, StaleHeadsAreDroppedInOneStepOnceReady) {
  passo();
  m->enfileirar("u1", "A", "pig", 1, "Porco");
  m->enfileirar("u2", "B", "pig", 1, "Porco");
  jogo.pausado = true;
  l.avancar(181, 1);
  m->enfileirar("u3", "C", "cow", 1, "Vaca");
  passo();  // paused: nothing expires
  EXPECT_EQ(m->fila.tamanho(), 3u);
  jogo.pausado = false;
  passo();
  EXPECT_EQ(jogo.devolvidos, (std::vector<std::string>{"u1", "u2", "u3"}));
  ASSERT_EQ(jogo.eventos.size(), 3u);
  EXPECT_EQ(jogo.eventos[0]["motivo"], "esperou demais na fila");
  EXPECT_EQ(m->fila.atual()->nick, "C");
}

TEST_F(Mobs, LeavingTheModeEmptiesAndSwitchesThePackOffOnce) {
  passo();
  m->enfileirar("u1", "A", "pig", 1, "Porco");
  passo();
  m->enfileirar("u2", "B", "pig", 1, "Porco");
  cfg([](json& c) { c["modo_chat"] = "chunks"; });
  jogo.devolvidos.clear();
  passo();
  EXPECT_EQ(jogo.devolvidos, std::vector<std::string>{"u2"});  // none for the one in force
  EXPECT_FALSE(m->fila.atual());
  EXPECT_EQ(m->pacote().estado, "desligado");
  EXPECT_EQ(jogo.com(AL::comando_desligar_pacote()).size(), 1u);
  l.avancar(7, 1);
  passo();
  EXPECT_EQ(jogo.com(AL::comando_desligar_pacote()).size(), 1u);  // once per opened world
}

TEST_F(Mobs, GameGoneEndsTheTurnAndMarksAguardando) {
  passo();
  m->enfileirar("u1", "A", "pig", 1, "Porco");
  passo();
  jogo.mc_ok = false;
  l.avancar(6.25, 0.25);
  passo();
  EXPECT_FALSE(m->fila.atual());
  EXPECT_EQ(m->pacote().estado, "aguardando");
  EXPECT_FALSE(m->_chave_ok);
}

// On Bedrock the draw's pack has no meaning: over a minute of steps, the buttons and the gift
// re-roll pressed, nothing is sent to the game nor written into the Java world of this PC, the
// card says why, and requests expire with that reason; back on Java the upkeep runs again.
TEST_F(Mobs, OnBedrockThePackIsNeitherWrittenNorProbed) {
  jogo.bedrock = true;
  instalado = false;
  cfg([](json& c) { c["drops_sorteados"] = {{"aleatorio", true}}; });
  passo();
  ASSERT_TRUE(teste::rodar(l, [&]() -> nucleo::awaitable<void> {
    m->api_post("instalar", {});
    m->api_post("embaralhar", {});
    co_return;
  }));
  bool sorteou = true;
  ASSERT_TRUE(teste::rodar(l, [&]() -> nucleo::awaitable<void> { sorteou = co_await m->acao_embaralhar_drops(); }));
  EXPECT_FALSE(sorteou);
  cfg([](json& c) { c["modo_chat"] = "chunks"; });
  passo();
  cfg([](json& c) { c["modo_chat"] = "aleatorio"; });
  m->enfileirar("u1", "A", "pig", 1, "Porco");
  for (int i = 0; i < 600; ++i) {
    l.avancar(0.5, 0.5);
    passo();
  }
  EXPECT_TRUE(jogo.cmds.empty()) << testing::PrintToString(jogo.cmds);
  EXPECT_TRUE(instalados.empty());
  EXPECT_EQ(m->pacote().estado, "erro");
  EXPECT_NE(m->pacote().msg.find("no Bedrock ele não funciona"), std::string::npos) << m->pacote().msg;
  ASSERT_FALSE(jogo.eventos.empty());
  EXPECT_NE(jogo.eventos.back().value("motivo", "").find("no Bedrock ele não funciona"), std::string::npos)
      << jogo.eventos.back().dump();
  jogo.bedrock = false;
  l.avancar(6.5, 0.5);
  passo();
  EXPECT_EQ(instalados.size(), 1u);
  EXPECT_FALSE(jogo.cmds.empty());
}

TEST_F(Mobs, NewWorldGetsAFreshSeed) {
  t.ctx->emitir("mundo_criado", {{"nome", "Novo"}, {"pasta", (jogo.saves / "Novo").string()}});
  ASSERT_EQ(instalados.size(), 1u);
  EXPECT_EQ(instalados[0].second, "abc123");
  EXPECT_EQ(m->pacote().estado, "?");
  EXPECT_EQ(m->pacote().mundo, "Novo");
  EXPECT_TRUE(tem_linha("ALEATÓRIO: sorteio novo colocado no mundo novo 'Novo'"));
  cfg([](json& c) { c["modo_chat"] = "chunks"; });
  t.ctx->emitir("mundo_criado", {{"nome", "Outro"}, {"pasta", "x"}});
  EXPECT_EQ(instalados.size(), 1u);
}

TEST_F(Mobs, ConfigAndSorteioRoutesGoThroughTheStore) {
  struct Caso {
    json corpo;
    long long intervalo, cooldown;
  };
  for (const auto& c : std::vector<Caso>{{{{"intervalo", "12"}}, 12, 20},
                                         {{{"intervalo", "x"}, {"cooldown", 601}}, 15, 600},
                                         {{{"intervalo", 7.9}, {"cooldown", 0.5}}, 7, 0},
                                         {{{"intervalo", -3}, {"cooldown", -5}}, 1, 0},
                                         {json::array(), 1, 0}}) {
    auto r = *m->api_post("config", c.corpo);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(t.cfg()["aleatorio_intervalo"], c.intervalo) << c.corpo.dump();
    EXPECT_EQ(t.cfg()["aleatorio_cooldown_segundos"], c.cooldown) << c.corpo.dump();
  }
  EXPECT_EQ(t.salvos(), 5);
  EXPECT_EQ((*m->api_post("sorteio", {{"modo", "nada"}, {"ligado", true}}))["erro"], "modo inválido");
  EXPECT_EQ((*m->api_post("embaralhar", json::object()))["erro"], "Ligue a regra “Sortear drops” deste modo primeiro.");
  auto r = *m->api_post("sorteio", {{"modo", "DROPS"}, {"ligado", 1}});
  EXPECT_EQ(r["estado"]["sorteios"], (json{{"chunks", false}, {"drops", true}, {"aleatorio", false}, {"comandos", false}}));
  EXPECT_EQ(t.salvos(), 6);
  EXPECT_FALSE(m->api_post("nada", json::object()));
}

TEST_F(Mobs, GiftReRollNeedsTheRuleAndWritesANewSeed) {
  bool ok = true;
  ASSERT_TRUE(teste::rodar(l, [&]() -> nucleo::awaitable<void> { ok = co_await m->acao_embaralhar_drops(); }));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(tem_linha("SORTEIO: o presente só sorteia de novo com a regra “Sortear drops” ligada neste modo."));
  cfg([](json& c) {
    c["modo_chat"] = "chunks";
    c["drops_sorteados"] = {{"chunks", true}};
  });
  ASSERT_TRUE(teste::rodar(l, [&]() -> nucleo::awaitable<void> { ok = co_await m->acao_embaralhar_drops(); }));
  EXPECT_TRUE(ok);
  ASSERT_EQ(instalados.size(), 1u);
  EXPECT_EQ(instalados[0].second, "abc123");
  // A new draw reloads first, without a probe before the attempts.
  EXPECT_EQ(jogo.cmds.front(), "reload");
  EXPECT_TRUE(tem_linha("ALEATÓRIO: drops sorteados de novo (presente)."));
  // The action engine finds it under its service name.
  EXPECT_TRUE(t.ctx->servicos.achar<nucleo::awaitable<bool>()>("acao_embaralhar_drops"));
}

TEST_F(Mobs, TestWordRefusesUntilReadyThenSpawnsAPig) {
  ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }));
  EXPECT_TRUE(tem_linha("ALEATÓRIO: o sorteio ainda não está ligado: espere um instante"));
  passo();
  jogo.cmds.clear();
  ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }));
  ASSERT_EQ(jogo.cmds.size(), 2u);
  EXPECT_NE(jogo.cmds[1].find("qzv_aleatorio:m/pig"), std::string::npos);
  EXPECT_TRUE(tem_linha("ALEATÓRIO: mandei 1 porco nascer perto de você."));
  // A game that refuses or does not answer spawned no pig, and one whose reply came cut may have: the
  // line says which, and why.
  for (const auto& [responde, resposta, linha] : teste::casos_do_teste("ALEATÓRIO: ")) {
    SCOPED_TRACE(linha);
    jogo.responde = responde;
    jogo.resposta = resposta;
    t.limpar();
    ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }));
    EXPECT_TRUE(tem_linha(linha));
    EXPECT_FALSE(tem_linha("ALEATÓRIO: mandei 1 porco"));
  }
  EXPECT_EQ(m->comandos, std::vector<std::string>{"aleatorioteste"});
  EXPECT_FALSE(m->comando("outra", {}));
}

// "Remover mobs" answers before the game does: the game's outcome, whatever it is, reaches the
// console and the module's state, where the card waits for its own press.
nucleo::awaitable<void> remover_e_esperar(Mobs* f, std::string linha) {
  EXPECT_EQ((*f->m->api_post("remover", json::object()))["ok"], true);
  while (!f->tem_linha(linha)) co_await nucleo::dormir(0.05);
}

TEST_F(Mobs, RemoverMobsDizNoConsoleOQueOJogoFez) {
  struct Caso {
    bool responde;
    std::string resposta, linha, estado, erro;
  };
  long long n = 0;
  for (const auto& c : std::vector<Caso>{
           {false, "", "ALEATÓRIO: os mobs não foram removidos: o jogo não respondeu.", "falhou", "o jogo não respondeu"},
           {true, "Unknown or incomplete command, see below for error",
            "ALEATÓRIO: os mobs não foram removidos: Unknown or incomplete command, see below for error.", "falhou",
            "Unknown or incomplete command, see below for error"},
           {true, "CORTADA a conexão caiu",
            "ALEATÓRIO: os mobs podem ter sido removidos: " + std::string(programa::minecraft::TEXTO_CORTADA) + ".", "cortada",
            std::string(programa::minecraft::TEXTO_CORTADA)},
           {true, "No entity was found", "ALEATÓRIO: nenhum mob do sorteio para remover.", "nenhum", ""},
           {true, "Killed 3 entities", "ALEATÓRIO: mobs do sorteio removidos.", "feito", ""}}) {
    jogo.cmds.clear();
    jogo.responde = c.responde;
    jogo.resposta = c.resposta;
    const auto versao = m->versao_estado();
    EXPECT_TRUE(teste::rodar(l, [this, linha = c.linha] { return remover_e_esperar(this, linha); })) << c.linha;
    EXPECT_EQ(jogo.cmds, std::vector<std::string>{"kill @e[type=!minecraft:player,tag=qzr_mob]"});
    EXPECT_EQ((*m->estado())["remover"], (json{{"n", ++n}, {"estado", c.estado}, {"erro", c.erro}})) << c.linha;
    EXPECT_NE(m->versao_estado(), versao) << c.linha;  // the panel is told
  }
}

TEST_F(Mobs, FailingStepsWriteOneDiaryLinePerThirtySeconds) {
  cfg([](json& c) { c["modo_chat"] = "aleatorio"; });
  auto tarefas = m->tarefas();
  ASSERT_EQ(tarefas.size(), 1u);
  // A mob list that throws makes nothing fail; a spawn command that throws does.
  m->fila.trocar_atual(std::make_shared<modulos::modo_fila::Atual>(modulos::modo_fila::Atual{"A", "BAD ID", "x", 1, 0.0, 1e12, 0.0}));
  m->por_pacote("ok", "");
  m->_chave_ok = m->jogo.chave_mundo();
  auto corpo = std::make_shared<modulos::CorpoTarefa>(std::move(tarefas[0]));
  auto tarefa = l.iniciar([corpo]() { return std::move(*corpo); });
  l.avancar(1, 0.25);
  l.avancar(29, 0.25);
  ASSERT_EQ(t.textos("ALEATORIO").size(), 2u);
  EXPECT_EQ(t.problemas("ALEATORIO")[0].msg.rfind("erro no modo Aleatório: mob inválido", 0), 0u);
  EXPECT_EQ(t.textos("ALEATORIO")[1].rfind("erro no modo Aleatório: invalid_argument: mob inválido", 0), 0u);
  l.avancar(2, 0.25);
  EXPECT_EQ(t.problemas("ALEATORIO").size(), 2u);
  tarefa.cancelar();
  l.laco.rodar_pendentes();
}

TEST_F(Mobs, PanelStateIsReadWhileTheLoopChangesTheQueue) {
  passo();
  std::atomic<bool> parar{false};
  std::thread painel([&] {
    while (!parar.load()) {
      auto e = *m->api("estado", {});
      EXPECT_EQ(e["ok"], true);
      EXPECT_LE(e["fila"].size(), 8u);
    }
  });
  for (int i = 0; i < 40; ++i) {
    m->enfileirar("u" + std::to_string(i), std::string(40, 'x'), "pig", 1, "Porco");
    if (i % 5 == 0) passo();
  }
  parar = true;
  painel.join();
  auto e = *m->estado();
  EXPECT_EQ(e["fila"][0]["nick"], std::string(30, 'x'));
  EXPECT_EQ(e["n_fila"], m->fila.tamanho());
  EXPECT_EQ(e["atual"]["nasceram"], 1);
}

// The card's version moves with everything the card shows (the queue, the pack, the settings, a
// turn taken and ended) and stands while nothing changed; while a turn counts down its time there
// is none.
TEST_F(Mobs, VersaoDoEstadoSegueCadaMudanca) {
  passo();  // pack ok
  const auto pronto = m->pacote();
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"um pedido entra na fila", [&] { m->enfileirar("u-ana", "Ana", "zombie", 1, "Zumbi"); }, true, false},
      {"o pacote muda", [&] { m->por_pacote("aguardando", "O Minecraft não respondeu."); }, true, false},
      {"o mesmo pacote de novo", [&] { m->por_pacote("aguardando", "O Minecraft não respondeu."); }, false, true},
      {"o pacote volta a ficar pronto", [&] { m->por_pacote(pronto.estado, pronto.msg, pronto.mundo); }, true, false},
      {"o sorteio muda nas configurações", [&] {
         cfg([](json& c) { c["drops_sorteados"] = {{"aleatorio", true}}; });
       }, true, false},
      {"o intervalo muda nas configurações", [&] { cfg([](json& c) { c["aleatorio_intervalo"] = 2; }); }, true, false},
      {"a vez é dada e acaba", [&] {
         passo();
         EXPECT_FALSE(m->versao_estado().has_value()) << "a vez contando o tempo";
         l.avancar(2.5, 0.25);
         passo();
         ASSERT_FALSE(m->fila.atual());
       }, true, false},
  });
}

}  // namespace
