// The Drops mode: reading and queuing comments, the loop's turns (hold, renewals, pause, expiry,
// mode switch, a switch-off racing a new choice) through a fake companion-mod client and through
// the pack's commands, the pack upkeep, the routes, the console words, and the real mod client
// against the fake companion mod.
#include <gtest/gtest.h>

#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_modos.hpp"
#include "modulos/apoio_versao.hpp"
#include "modulos/drops/drops.hpp"
#include "pares/mod_vantiro_falso.hpp"
#include "pares/servidor_http.hpp"
#include "programa/minecraft/mod_vantiro.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace {

namespace dr = modulos::drops;
namespace DL = programa::drops_logica;
using json = nlohmann::ordered_json;
using programa::mod_vantiro::ClienteMod;

std::shared_ptr<const DL::Catalogo> itens() {
  static const auto c = DL::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return c;
}

// A companion-mod client that keeps the actions; `recusar` makes it throw, `cortar` as a reply cut
// after the mod took the action.
class ModFalso final : public ClienteMod {
 public:
  std::vector<json> acoes_;
  bool recusar = false, cortar = false;
  std::function<void()> ao_agir;
  const std::string& chave() const override { return k_; }
  json info() override { return json::object(); }
  json estado() override { return json::object(); }
  json executar(const std::vector<std::string>&, bool) override { return json::object(); }
  json acao(const json& p) override {
    if (ao_agir) ao_agir();
    if (recusar) throw std::runtime_error("recusado");
    acoes_.push_back(p);
    if (cortar)
      throw programa::mod_vantiro::ErroMod(std::string(programa::minecraft::TEXTO_CORTADA), "a conexão caiu").marcar_cortada();
    return {{"ok", true}, {"id", 1}};
  }
  json acoes() override { return json::array(); }
  long long parar() override { return 0; }
  void ouvir(const std::function<void(const json&)>&, programa::mod_vantiro::Parada&,
             const std::function<void()>&) override {}

 private:
  std::string k_ = "k";
};

struct Drops : ::testing::Test {
  teste::LacoManual l;
  teste::JogoFalso jogo;
  teste::ContextoTeste t{json{{"modo_chat", "drops"}, {"jogador", "Streamer01"}}};
  std::shared_ptr<ModFalso> mod;  // null: the pack's way
  int instalacoes = 0;
  bool instalado = true;
  std::unique_ptr<dr::Modulo> m;

  void SetUp() override {
    jogo.ligar(*t.ctx);
    t.ctx->servicos.por<std::shared_ptr<ClienteMod>()>("mod_vantiro", [this]() -> std::shared_ptr<ClienteMod> { return mod; });
    dr::Dependencias d;
    d.carregar_catalogo = [] { return itens(); };
    d.instalar = [this](const std::string& pasta) {
      ++instalacoes;
      instalado = true;
      return DL::Instalacao{true, pasta};
    };
    d.instalado_ok = [this](const std::string&) { return instalado; };
    m = std::make_unique<dr::Modulo>(*t.ctx, std::move(d));
    m->jogo.em_linha = true;
  }
  void passo() { ASSERT_TRUE(teste::rodar(l, [this] { return m->_passo(); })); }
  void cfg(const std::function<void(json&)>& f) { t.store.alterar(f); }
  bool tem_linha(const std::string& parte) {
    for (const auto& c : t.console_())
      if (c.find(parte) != std::string::npos) return true;
    return false;
  }
  void pedir(const std::string& user, const std::string& texto, bool prio = false) {
    auto e = m->entender(texto);
    ASSERT_TRUE(e.escolha.is_string()) << e.detalhe.dump();
    ASSERT_TRUE(m->enfileirar(user, user, e.escolha.get<std::string>(), e.detalhe.get<long long>(), e.nome, prio).first);
  }
};

TEST_F(Drops, ReadsCommentsAndQueues) {
  auto e = m->entender("64 diamante");
  EXPECT_EQ(e.escolha, "diamond");
  EXPECT_EQ(e.detalhe, 64);
  EXPECT_EQ(e.nome, "64x " + itens()->nome("diamond"));
  cfg([](json& c) { c["drops_max_quantidade"] = 12.8; });
  EXPECT_EQ(m->entender("64 diamante").detalhe, 12);
  EXPECT_EQ(m->entender("xyzw qwerty").detalhe, "não é um item");
  cfg([](json& c) { c["drops_proibidos"] = json::array({"diamond*"}); });
  EXPECT_EQ(m->entender("diamante").detalhe, "item proibido (" + itens()->nome("diamond") + ")");
  EXPECT_EQ(m->entender("bedrock").detalhe, "item proibido (" + itens()->nome("bedrock") + ")");
  // The registered services speak the contract's signatures.
  const auto* f = t.ctx->servicos.achar<modulos::AssinaturaEnfileirar>("drops_enfileirar");
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)("a", "A", json("dirt"), json(3), "3x Terra", false).second, 1);
  EXPECT_EQ((*f)("b", "B", json("dirt"), json(3), "3x Terra", true).second, 1);
  cfg([](json& c) { c["drops_fila_maxima"] = 2; });
  EXPECT_EQ((*f)("c", "C", json("dirt"), json(3), "3x Terra", true).second, "fila cheia");
  EXPECT_TRUE(t.ctx->servicos.achar<modulos::AssinaturaEntender>("drops_entender"));
}

TEST_F(Drops, ModeSelectorFallsBackToChunks) {
  for (const auto& caso : std::vector<std::pair<json, std::string>>{
           {"DROPS", "drops"}, {" drops", "chunks"}, {"", "chunks"}, {"nada", "chunks"}, {7, "chunks"}}) {
    cfg([&](json& c) { c["modo_chat"] = caso.first; });
    EXPECT_EQ(m->modo(), caso.second) << caso.first.dump();
  }
  cfg([](json& c) { c.erase("modo_chat"); });
  EXPECT_EQ(m->modo(), "chunks");
  EXPECT_FALSE(t.cfg().contains("modo_chat"));  // the reading never writes
}

TEST_F(Drops, ThroughTheModHoldRenewAndHandOver) {
  mod = std::make_shared<ModFalso>();
  passo();
  EXPECT_EQ(m->pacote().mundo, "mod");
  pedir("u1", "64 diamante");
  pedir("u2", "3 ouro");
  passo();
  ASSERT_EQ(mod->acoes_.size(), 1u);
  EXPECT_EQ(mod->acoes_[0], (json{{"tipo", "drops"}, {"item", "diamond"}, {"quantidade", 64}, {"segundos", 16}}));
  EXPECT_EQ(jogo.avisos.size(), 1u);
  EXPECT_TRUE(tem_linha("DROPS: u1 escolheu 64x " + itens()->nome("diamond") +
                        " (vale por 10 s, e continua se não tiver ninguém na fila)"));
  // Inside the minimum time nothing happens, even with someone waiting.
  l.avancar(9.75, 0.25);
  passo();
  EXPECT_EQ(mod->acoes_.size(), 1u);
  EXPECT_EQ(m->fila.atual()->nick, "u1");
  l.avancar(0.3, 0.3);
  passo();
  EXPECT_EQ(m->fila.atual()->nick, "u2");
  EXPECT_EQ(mod->acoes_.size(), 2u);
  // Nobody waits: renewed every 5 s once past the hold.
  l.avancar(10.1, 0.1);
  passo();
  ASSERT_EQ(mod->acoes_.size(), 3u);
  EXPECT_EQ(mod->acoes_[2]["segundos"], 11);
  l.avancar(4.8, 0.1);
  passo();
  EXPECT_EQ(mod->acoes_.size(), 3u);
  l.avancar(0.3, 0.1);
  passo();
  EXPECT_EQ(mod->acoes_.size(), 4u);
  EXPECT_EQ(m->total(), 2);
}

TEST_F(Drops, ThroughThePackAndAReplyThatRanNowhere) {
  passo();
  ASSERT_EQ(m->pacote().estado, "ok");
  pedir("u1", "64 diamante");
  jogo.cmds.clear();
  passo();
  ASSERT_EQ(jogo.cmds.size(), 4u);
  EXPECT_EQ(jogo.cmds[0], "data modify storage qzv:cfg pilhas set value [{id:\"minecraft:diamond\",Count:64b}]");
  EXPECT_EQ(jogo.cmds[1], "execute as @a run function qzv_drops:zerar");
  EXPECT_EQ(jogo.cmds[2], "scoreboard players set #restante qzv 330");
  EXPECT_EQ(jogo.cmds[3], "scoreboard players set #ativo qzv 1");
  l.avancar(10.1, 0.1);
  jogo.cmds.clear();
  passo();
  EXPECT_EQ(jogo.cmds, std::vector<std::string>{"scoreboard players set #restante qzv 410"});
  // A renewal the game ran nowhere drops the choice and flags a switch-off.
  jogo.resposta = "SEM_MUNDO";
  l.avancar(5.1, 0.1);
  passo();
  EXPECT_FALSE(m->fila.atual());
  jogo.resposta = "";
  jogo.cmds.clear();
  passo();
  EXPECT_EQ(jogo.cmds, std::vector<std::string>{"scoreboard players set #ativo qzv 0"});
  EXPECT_FALSE(m->precisa_desligar());
  // A switch-on without a reply fails the request and keeps nothing on.
  jogo.resposta = "SEM_JOGADOR";
  pedir("u2", "terra");
  passo();
  EXPECT_FALSE(m->fila.atual());
  ASSERT_FALSE(jogo.eventos.empty());
  EXPECT_EQ(jogo.eventos.back()["motivo"], "o Minecraft não respondeu (aberto, no mundo, com o mod do TikFinity?)");
}

TEST_F(Drops, PauseKeepsRenewingAndExpiresNothing) {
  mod = std::make_shared<ModFalso>();
  passo();
  pedir("u1", "diamante");
  passo();
  pedir("u2", "terra");
  jogo.pausado = true;
  l.avancar(200, 1);
  passo();
  EXPECT_EQ(m->fila.atual()->nick, "u1");  // renewed, not replaced
  EXPECT_EQ(mod->acoes_.back()["segundos"], 11);
  EXPECT_EQ(m->fila.tamanho(), 1u);
  jogo.pausado = false;
  passo();
  EXPECT_EQ(jogo.eventos.back()["motivo"], "esperou demais na fila");
  EXPECT_EQ(jogo.devolvidos, (std::vector<std::string>{"u1", "u2"}));
}

TEST_F(Drops, ModeSwitchSwitchesOffAndGivesBack) {
  mod = std::make_shared<ModFalso>();
  passo();
  pedir("u1", "diamante");
  passo();
  pedir("u2", "terra");
  pedir("u3", "terra");
  auto r = *m->api_post("modo", {{"modo", "chunks"}});
  EXPECT_EQ(r, (json{{"ok", true}, {"modo", "chunks"}}));
  EXPECT_EQ(t.cfg()["modo_chat"], "chunks");
  passo();
  EXPECT_EQ(mod->acoes_.back(), (json{{"tipo", "drops"}, {"item", "minecraft:stone"}, {"quantidade", 1}, {"segundos", 0}}));
  EXPECT_EQ(jogo.devolvidos, (std::vector<std::string>{"u1", "u2", "u3"}));
  EXPECT_FALSE(m->fila.atual());
  EXPECT_EQ(m->fila.tamanho(), 0u);
}

TEST_F(Drops, SwitchOffRacingANewChoiceKeepsTheNewOne) {
  mod = std::make_shared<ModFalso>();
  passo();
  pedir("u1", "diamante");
  passo();
  // While the panel's switch-off waits for the mod, the loop switches a new choice on.
  auto velho = m->fila.atual();
  mod->ao_agir = [&] {
    mod->ao_agir = nullptr;
    auto n = std::make_shared<modulos::modo_fila::Atual>(*velho);
    n->nick = "novo";
    m->fila.trocar_atual(n);
  };
  mod->recusar = true;
  ASSERT_TRUE(teste::rodar(l, [this] { return m->_desativar(); }));
  ASSERT_TRUE(m->fila.atual());
  EXPECT_EQ(m->fila.atual()->nick, "novo");
  EXPECT_FALSE(m->precisa_desligar());
  EXPECT_EQ(t.problemas("DROPS").size(), 1u);  // "o mod Vantiro não aceitou (...)"
}

TEST_F(Drops, GameGoneMarksAguardandoAndFlagsTheSwitchOff) {
  passo();
  pedir("u1", "diamante");
  passo();
  jogo.mc_ok = false;
  jogo.responde = false;
  l.avancar(10.1, 0.1);
  passo();
  EXPECT_FALSE(m->fila.atual());
  EXPECT_TRUE(m->precisa_desligar());
  EXPECT_EQ(m->pacote().estado, "aguardando");
  EXPECT_EQ(m->pacote().msg, "Esperando o Minecraft abrir (o pacote é conferido sozinho quando o mundo abrir).");
}

// "Limpar fila" and the loop's switch-off with the game gone (the game watch does not see it), not
// taking the commands (the watch still sees it) or refusing them (`recusa`, the game's words):
// nothing sent while the watch does not see the game, at most one try per check while it does, at
// most one console line for the outage, and the switch-off done once the game takes it.
void limpar_sem_jogo(Drops& f, bool vigia_ve, const std::string& recusa = "") {
  const auto desligar = DL::comandos_desativar();
  auto tentativas = [&] {
    std::size_t n = 0;
    for (const auto& c : f.jogo.cmds) n += std::count(desligar.begin(), desligar.end(), c);
    return n;
  };
  f.passo();
  f.pedir("u1", "diamante");
  f.passo();
  ASSERT_TRUE(f.m->fila.atual());
  f.pedir("u2", "terra");
  if (recusa.empty()) f.jogo.responde = false;
  f.jogo.resposta = recusa;
  f.jogo.mc_ok = vigia_ve;
  const auto antes = f.t.console_().size();
  f.jogo.cmds.clear();
  json r;  // on the loop: the route may start the switch-off there
  ASSERT_TRUE(teste::rodar(f.l, [&]() -> nucleo::awaitable<void> {
    r = *f.m->api_post("limpar", {});
    co_return;
  }));
  EXPECT_EQ(f.m->fila.tamanho(), 0u);
  if (vigia_ve) {
    EXPECT_EQ(r, (json{{"ok", true}, {"msg", "Fila limpa: 1 pedido saiu da fila. Desligando no jogo os drops da escolha em vigor."}}));
  } else {
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_NE(r.value("erro", "").find("Fila limpa (1 pedido saiu da fila), mas o Minecraft não respondeu"), std::string::npos)
        << r.dump();
  }
  for (int i = 0; i < 600; ++i) {  // 60 s of steps
    f.l.avancar(0.1, 0.1);
    f.passo();
  }
  if (vigia_ve) {
    EXPECT_GE(tentativas(), desligar.size());
    EXPECT_LE(tentativas(), 11 * desligar.size()) << testing::PrintToString(f.jogo.cmds);
  } else {
    EXPECT_TRUE(f.jogo.cmds.empty()) << testing::PrintToString(f.jogo.cmds);
  }
  std::size_t linhas = 0;
  const std::string linha = recusa.empty() ? "DROPS: o Minecraft não respondeu ao desligar"
                                           : "DROPS: não desliguei os drops da escolha em vigor: o jogo recusou: " + recusa +
                                                 ". Tento de novo quando o jogo aceitar.";
  const auto console = f.t.console_();
  for (std::size_t i = antes; i < console.size(); ++i) {
    if (console[i].find(linha) != std::string::npos) ++linhas;
    if (!recusa.empty()) { EXPECT_EQ(console[i].find("DROPS: o Minecraft não respondeu ao desligar"), std::string::npos); }
  }
  EXPECT_EQ(linhas, vigia_ve ? 1u : 0u);
  EXPECT_TRUE(f.m->precisa_desligar());
  // The game back: one switch-off goes through and nothing is left pending.
  f.jogo.responde = true;
  f.jogo.resposta = "";
  f.jogo.mc_ok = true;
  f.jogo.cmds.clear();
  for (int i = 0; i < 80; ++i) {
    f.l.avancar(0.1, 0.1);
    f.passo();
  }
  EXPECT_FALSE(f.m->precisa_desligar());
  EXPECT_EQ(tentativas(), desligar.size()) << testing::PrintToString(f.jogo.cmds);
}

// On Bedrock with no game in (the bridge hands out no client), the Java world on this PC is not the
// game's: over a minute of steps, after "Limpar fila" and "Ligar de novo", nothing is sent, no pack
// is written, one card text waits for the game; the game in, its add-on takes the mode.
TEST_F(Drops, OnBedrockWithoutTheGameNothingIsSentNorWritten) {
  jogo.bedrock = true;
  instalado = false;
  passo();
  pedir("u1", "diamante");
  ASSERT_TRUE(teste::rodar(l, [&]() -> nucleo::awaitable<void> {
    m->api_post("limpar", {});
    m->api_post("instalar", {});
    co_return;
  }));
  cfg([](json& c) { c["modo_chat"] = "chunks"; });
  passo();
  cfg([](json& c) { c["modo_chat"] = "drops"; });
  for (int i = 0; i < 600; ++i) {
    l.avancar(0.1, 0.1);
    passo();
  }
  EXPECT_TRUE(jogo.cmds.empty()) << testing::PrintToString(jogo.cmds);
  EXPECT_EQ(instalacoes, 0);
  EXPECT_FALSE(m->precisa_desligar());
  EXPECT_EQ(m->pacote().estado, "aguardando");
  EXPECT_NE(m->pacote().msg.find("Esperando o Minecraft Bedrock entrar no mundo"), std::string::npos) << m->pacote().msg;
  mod = std::make_shared<ModFalso>();
  l.avancar(6.5, 0.1);
  passo();
  EXPECT_EQ(m->pacote().estado, "ok");
  EXPECT_EQ(m->pacote().msg, "O modo Drops é feito pelo mod Vantiro (sem pacote de dados).");
  EXPECT_EQ(instalacoes, 0);
}

TEST_F(Drops, ClearWithTheGameClosedSendsNothingUntilItIsBack) { limpar_sem_jogo(*this, false); }
TEST_F(Drops, ClearWithAGameNotTakingCommandsRetriesAtTheCheckPace) { limpar_sem_jogo(*this, true); }
TEST_F(Drops, ClearThatTheGameRefusesIsNotDoneAndSaysItsWords) {
  limpar_sem_jogo(*this, true, "Unknown or incomplete command, see below for error");
}

TEST_F(Drops, UpkeepRewritesAnOldPackAndEnablesOnTheSecondTry) {
  instalado = false;
  passo();
  EXPECT_EQ(instalacoes, 1);
  // Files just written: a reload even though the first probe answered.
  EXPECT_EQ(jogo.com("reload").size(), 1u);
  EXPECT_EQ(m->pacote().estado, "ok");
  EXPECT_TRUE(tem_linha("DROPS: pacote de dados instalado e ligado no mundo 'Mundo1'"));
  // The same world opened again: a new key, one probe, no reload.
  jogo.cmds.clear();
  std::filesystem::last_write_time(jogo.mundo / "session.lock",
                                   std::filesystem::last_write_time(jogo.mundo / "session.lock") + std::chrono::seconds(5));
  l.avancar(6.1, 0.1);
  passo();
  EXPECT_TRUE(jogo.com("reload").empty());
  EXPECT_EQ(jogo.com("say [QZV]").size(), 1u);
  // A pack that is off: reload fails to wake it, the enable before the second reload does.
  m->_chave_ok.reset();
  jogo.pacote_vivo = false;
  jogo.cmds.clear();
  l.avancar(6.1, 0.1);
  auto t1 = l.iniciar([this] { return m->_passo(); });
  for (int i = 0; i < 600 && !t1.terminou(); ++i) {
    if (jogo.com("datapack enable").size() == 1) jogo.pacote_vivo = true;
    l.avancar(0.05, 0.05);
  }
  ASSERT_TRUE(t1.terminou());
  EXPECT_EQ(jogo.com("datapack enable"), std::vector<std::string>{"datapack enable \"file/qzv_drops\""});
  EXPECT_EQ(m->pacote().estado, "ok");
}

TEST_F(Drops, RoutesAndConsoleWords) {
  struct Caso {
    json corpo;
    long long seg, max, cool;
  };
  for (const auto& c : std::vector<Caso>{{{{"segundos", 7.9}}, 7, 256, 20},
                                         {{{"segundos", 1}, {"max_qtd", 5000}, {"cooldown", -3}}, 2, 2304, 0},
                                         {{{"segundos", "abc"}}, 10, 2304, 0},
                                         {json::object(), 10, 2304, 0}}) {
    auto r = *m->api_post("config", c.corpo);
    EXPECT_EQ(t.cfg()["drops_segundos"], c.seg) << c.corpo.dump();
    EXPECT_EQ(t.cfg()["drops_max_quantidade"], c.max);
    EXPECT_EQ(t.cfg()["drops_cooldown_segundos"], c.cool);
    EXPECT_EQ(r["estado"]["cfg"]["segundos"], c.seg);
  }
  EXPECT_EQ(*m->api_post("modo", json::array()), (json{{"ok", false}, {"erro", "Modo inválido."}}));
  EXPECT_EQ(*m->api_post("modo", {{"modo", "DROPS"}}), (json{{"ok", true}, {"modo", "drops"}}));
  EXPECT_EQ(m->pacote().estado, "verificando");
  EXPECT_TRUE(tem_linha("Modo do chat no Minecraft: DROPS (o chat escolhe o item que os blocos soltam)"));
  EXPECT_TRUE(m->comando("modochat", {}));
  EXPECT_TRUE(tem_linha("Modo do chat agora: drops. Use: modochat chunks   ou   modochat drops   ou   modochat "
                        "aleatorio   ou   modochat comandos"));
  EXPECT_TRUE(m->comando("modochat", {"ALEATORIO"}));
  EXPECT_EQ(t.cfg()["modo_chat"], "aleatorio");
  EXPECT_FALSE(m->comando("outra", {}));
  for (int i = 0; i < 12; ++i) m->enfileirar("u", std::string(40, 'n'), "dirt", 1, "1x Terra");
  auto e = *m->api("estado", {});
  EXPECT_EQ(e["fila"].size(), 8u);
  EXPECT_EQ(e["n_fila"], 12);
  EXPECT_EQ(e["fila"][0]["nick"], std::string(30, 'n'));
  EXPECT_TRUE(e["atual"].is_null());
  EXPECT_FALSE(m->api("outra", {}));
}

TEST_F(Drops, TestCommandPlacesDirtAndBreaksOnlyThatBlock) {
  cfg([](json& c) { c["modo_chat"] = "chunks"; });
  ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }));
  EXPECT_TRUE(tem_linha("DROPS: o teste só vale no modo Drops (escolha Drops no painel)."));
  EXPECT_TRUE(m->fila.vazia());
  cfg([](json& c) { c["modo_chat"] = "drops"; });
  mod = std::make_shared<ModFalso>();
  auto laco = l.iniciar([this] { return modulos::modo_fila::laco(*t.ctx, [this] { return m->_passo(); }, "DROPS", "x", &m->erro_log_t); });
  pedir("u1", "terra");
  ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }, 40));
  ASSERT_EQ(mod->acoes_.size(), 1u);  // the test's request went ahead of the viewer's
  EXPECT_EQ(mod->acoes_[0]["item"], "diamond");
  EXPECT_EQ(mod->acoes_[0]["quantidade"], 3);
  EXPECT_EQ(m->fila.tamanho(), 1u);
  auto setblock = jogo.com("setblock");
  ASSERT_EQ(setblock.size(), 2u);
  EXPECT_EQ(setblock[0], "execute at Streamer01 run setblock ~ ~5 ~ minecraft:dirt keep");
  EXPECT_EQ(setblock[1], "execute at Streamer01 if block ~ ~5 ~ minecraft:dirt run setblock ~ ~5 ~ minecraft:air destroy");
  // A game that refuses or does not answer the test's commands broke nothing, and one whose reply
  // came cut may have: the line says which and why, never that the dirt was broken.
  for (const auto& [responde, resposta, linha] : teste::casos_do_teste("DROPS: ")) {
    SCOPED_TRACE(linha);
    jogo.responde = responde;
    jogo.resposta = resposta;
    t.limpar();
    ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }, 40));
    EXPECT_TRUE(tem_linha(linha));
    EXPECT_FALSE(tem_linha("DROPS: quebrei 1 terra"));
  }
  jogo.responde = true;
  jogo.resposta = "";
  laco.cancelar();
  l.laco.rodar_pendentes();
}

// The test's switch-on taken by the mod and its reply cut: the line says the drops may be on.
TEST_F(Drops, TestComRespostaCortadaPodeTerLigado) {
  mod = std::make_shared<ModFalso>();
  mod->cortar = true;
  auto laco = l.iniciar([this] { return modulos::modo_fila::laco(*t.ctx, [this] { return m->_passo(); }, "DROPS", "x", &m->erro_log_t); });
  ASSERT_TRUE(teste::rodar(l, [this] { return m->_teste_agora(); }, 40));
  EXPECT_EQ(mod->acoes_.size(), 1u);
  EXPECT_TRUE(tem_linha("DROPS: o teste pode ter ligado os drops: " + std::string(programa::minecraft::TEXTO_CORTADA)));
  EXPECT_FALSE(tem_linha("não conseguiu ligar"));
  laco.cancelar();
  l.laco.rodar_pendentes();
}

TEST_F(Drops, TheRealModClientReachesTheFakeCompanionMod) {
  pares::ModVantiroFalso falso;
  auto cli = std::make_shared<programa::mod_vantiro::Cliente>(falso.base(), falso.chave());
  t.ctx->servicos.por<std::shared_ptr<ClienteMod>()>("mod_vantiro", [cli]() -> std::shared_ptr<ClienteMod> { return cli; });
  m->jogo.em_linha = true;
  passo();
  pedir("u1", "64 diamante");
  jogo.cmds.clear();
  passo();
  auto recebidas = falso.acoes_recebidas();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0], (json{{"tipo", "drops"}, {"item", "diamond"}, {"quantidade", 64}, {"segundos", 16}}));
  EXPECT_TRUE(jogo.com("qzv_drops").empty());  // no pack line
}

// The mod's answer to the drops action cut halfway, when switching on, when renewing and when
// switching off: the card and the console say the cut reply's words, and the cut action is never
// sent again; a cut renewal may have run, so the choice in force stands.
enum class Corte { ligar, renovar, desligar };
void corte_no_mod(Drops& d, Corte corte) {
  const auto passo = [&d] { d.passo(); };
  const std::string cortada = "a resposta do jogo veio cortada (o comando pode ter rodado)";
  {
    const auto segundos = [](const pares::Pedido& p) { return json::parse(p.corpo).value("segundos", -1); };
    const auto desliga = [&](const pares::Pedido& p) { return p.alvo == "/vantiro/v1/acao" && segundos(p) == 0; };
    const auto renova = [&](const pares::Pedido& p) {
      return p.alvo == "/vantiro/v1/acao" && segundos(p) == static_cast<int>(modulos::drops::RENOVAR_A_CADA_S + modulos::drops::MARGEM_S);
    };
    const auto cortar = [&](const pares::Pedido& p) {
      if (p.alvo != "/vantiro/v1/acao") return false;
      switch (corte) {
        case Corte::ligar: return !desliga(p) && !renova(p);
        case Corte::renovar: return renova(p);
        case Corte::desligar: return desliga(p);
      }
      return false;
    };
    pares::ServidorHttp falso([&](const pares::Pedido& p) {
      pares::Resposta r;
      r.tipo = "application/json";
      if (cortar(p)) {
        r.cabecalhos = {{"Content-Length", "40"}};
        r.fluxo = [](pares::Fluxo& f) { f.escrever("{\"ok\": true"); };  // closes on return
      } else {
        r.corpo = R"({"ok": true, "id": 1})";
      }
      return r;
    });
    auto cli = std::make_shared<programa::mod_vantiro::Cliente>(falso.base(), "chave");
    d.t.ctx->servicos.por<std::shared_ptr<ClienteMod>()>("mod_vantiro", [cli]() -> std::shared_ptr<ClienteMod> { return cli; });
    const auto enviadas = [&] {
      std::size_t ligar = 0, desligar = 0, renovar = 0;
      for (const auto& p : falso.pedidos())
        if (p.alvo == "/vantiro/v1/acao") ++(desliga(p) ? desligar : renova(p) ? renovar : ligar);
      return std::tuple{ligar, renovar, desligar};
    };
    passo();
    d.pedir("u1", "64 diamante");
    passo();
    if (corte == Corte::ligar) {
      ASSERT_FALSE(d.jogo.eventos.empty());
      EXPECT_EQ(d.jogo.eventos.back()["motivo"], cortada);
      EXPECT_TRUE(d.tem_linha("DROPS: a escolha de u1 (64x " + itens()->nome("diamond") + ") pode ter sido ligada: " + cortada));
    } else if (corte == Corte::desligar) {
      ASSERT_TRUE(d.m->fila.atual());
      ASSERT_TRUE(d.m->api_post("modo", {{"modo", "chunks"}}));
      passo();
      EXPECT_TRUE(d.tem_linha("DROPS: desligar os drops: " + cortada));
    } else {
      // Past the choice's time the drops go on, renewed: the first renewal is the cut one.
      for (int i = 0; i < 200 && std::get<1>(enviadas()) == 0; ++i) {
        d.l.avancar(0.5, 0.5);
        passo();
      }
      ASSERT_EQ(std::get<1>(enviadas()), 1u);
      ASSERT_TRUE(d.m->fila.atual());
      EXPECT_EQ(d.m->fila.atual()->id, "diamond");
    }
    // Past the time a switch-off is tried again, the next turns send nothing more (a renewal
    // comes again only at its own pace, once the choice still stands).
    for (int i = 0; i < 3; ++i) {
      d.l.avancar(modulos::modo_fila::CHECAGEM_S + 0.5, 0.5);
      passo();
    }
    const auto [ligar, renovar, desligar] = enviadas();
    EXPECT_EQ(ligar, 1u);
    EXPECT_EQ(desligar, corte == Corte::desligar ? 1u : 0u);
    if (corte == Corte::renovar) {
      EXPECT_GE(renovar, 2u);
      EXPECT_TRUE(d.m->fila.atual());
    }
  }
}
TEST_F(Drops, ModCutAnswerWhenSwitchingOnIsToldAndNeverSentAgain) { corte_no_mod(*this, Corte::ligar); }
TEST_F(Drops, ModCutAnswerWhenSwitchingOffIsToldAndNeverSentAgain) { corte_no_mod(*this, Corte::desligar); }
TEST_F(Drops, ModCutRenewalKeepsTheChoiceInForce) { corte_no_mod(*this, Corte::renovar); }

// The card's version moves with everything the card shows (the queue, the pack, the last
// failure, the settings, a choice taken) and stands while nothing changed; while the choice in
// force counts down its time there is none, and once that time is up and it carries on, standing
// still, there is one again.
TEST_F(Drops, VersaoDoEstadoSegueCadaMudanca) {
  const modulos::modo_fila::Pedido p{"u9", "Bia", "dirt", 1, "1x Terra", 0.0, false, {}};
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"um pedido entra na fila", [&] { pedir("u1", "64 diamante"); }, true, false},
      {"o pedido vence na fila", [&] { m->fila.tirar_vencidos(modulos::modo_fila::agora() + 1000, 180); }, true, false},
      {"outro pedido entra", [&] { pedir("u2", "3 ouro"); }, true, false},
      {"a fila é esvaziada", [&] { m->fila.tirar_tudo(); }, true, false},
      {"o pacote muda", [&] { m->por_pacote("erro", "sem mundo"); }, true, false},
      {"o mesmo pacote de novo", [&] { m->por_pacote("erro", "sem mundo"); }, false, true},
      {"uma escolha falha", [&] { m->_falha(p, "esperou demais na fila"); }, true, false},
      {"a mesma falha de novo", [&] { m->_falha(p, "esperou demais na fila"); }, false, true},
      {"um tempo muda nas configurações", [&] { cfg([](json& c) { c["drops_segundos"] = 30; }); }, true, false},
      {"outra configuração muda", [&] { cfg([](json& c) { c["outra"] = 1; }); }, false, false},
  });

  cfg([](json& c) { c["drops_segundos"] = 10; });
  mod = std::make_shared<ModFalso>();
  pedir("u1", "64 diamante");
  passo();
  ASSERT_TRUE(m->fila.atual());
  EXPECT_FALSE(m->versao_estado().has_value()) << "a escolha contando o tempo";
  l.avancar(10.1, 0.1);
  EXPECT_EQ((*m->estado())["atual"]["continua"], true);
  teste::conferir_versoes(*m, {{"a escolha continua depois do tempo", [&] { l.avancar(1, 0.5); }, false, true}});
}

}  // namespace
