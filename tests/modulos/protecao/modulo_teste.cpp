// The protection module against a scripted game: a command hook that answers like the mod and
// writes the probe's line into a temp game log only while the game knows the pack's tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/protecao/protecao.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"

namespace {

namespace fs = std::filesystem;
namespace pr = modulos::protecao;
using json = nlohmann::ordered_json;
using V = std::vector<std::string>;

void escrever(const fs::path& p, const std::string& t, bool anexar = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | (anexar ? std::ios::app : std::ios::trunc)) << t;
}

// The game as the module sees it through its services.
struct Jogo {
  std::mutex m;
  V comandos;
  bool responde = true;  // false: the command route gives nothing
  // Set: the game refuses in these words (every command, or only the probe's lines).
  std::optional<std::string> recusa;
  bool so_a_sonda = false;
  int quietos = 0;  // commands through the route that writes no command line
  bool conhece = false;  // the pack's tags are loaded
  bool habilitou = false;
  fs::path log;

  std::optional<std::string> exec(const std::string& c) {
    std::lock_guard g(m);
    comandos.push_back(c);
    if (!responde) return std::nullopt;
    if (recusa && (!so_a_sonda || c.find("[QZV] prot ") != std::string::npos)) return *recusa;
    if (c.rfind("datapack enable ", 0) == 0) habilitou = true;
    if (c == "reload" && habilitou) conhece = true;
    // Of the two probe lines the "unless" one prints; the game's own line, not the mod's echo.
    // No player of that name: nobody runs the probe.
    const bool sem_jogador = c.rfind("execute at SEU_NICK_AQUI ", 0) == 0;
    if (auto p = c.find(" run say [QZV] prot "); p != std::string::npos && conhece && !sem_jogador &&
                                                 c.find("unless block ~ ~ ~ #qzv:relevo") != std::string::npos)
      escrever(log, "[12:00:00] [Server thread/INFO]: [Server] " + c.substr(p + 9) + "\n", true);
    // The command channel's echo never counts.
    escrever(log, "[12:00:00] [Render thread/INFO]: Received command: " + c + "\n", true);
    return "OK";
  }
  V tirar() {
    std::lock_guard g(m);
    return std::exchange(comandos, {});
  }
};

struct ProtecaoModulo : ::testing::Test {
  apoio::PastaTemporaria t;
  fs::path raiz = t.caminho() / "mc";
  fs::path saves = raiz / "saves";
  fs::path mundo = saves / "Brovanel #1";
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  nucleo::Laco laco;
  teste::ContextoTeste c{json{{"jogador", "Streamer_01"}}};
  Jogo jogo;
  bool mc_ok = true;
  bool mc_ok_falha = false;
  bool bedrock = false;  // the live on Bedrock, with this Java world still on the PC
  std::unique_ptr<pr::Modulo> mod;

  void SetUp() override {
    jogo.log = raiz / "logs" / "latest.log";
    escrever(jogo.log, "");
    escrever(mundo / "level.dat", "x");
    escrever(mundo / "session.lock", "x");
    fs::create_directories(t.caminho() / "prog");
  }
  void criar(bool com_mc = true, bool com_achar = true) {
    auto& s = c.ctx->servicos;
    if (com_mc)
      s.por<nucleo::awaitable<std::optional<std::string>>(std::string, int)>(
          "mc_cmd", [this](std::string cmd, int retries) -> nucleo::awaitable<std::optional<std::string>> {
            EXPECT_EQ(retries, 0);
            co_return jogo.exec(cmd);
          });
    if (com_mc)
      s.por<nucleo::awaitable<std::string>(std::string)>("mc_exec", [this](std::string cmd) -> nucleo::awaitable<std::string> {
        {
          std::lock_guard g(jogo.m);
          ++jogo.quietos;
        }
        auto r = jogo.exec(cmd);
        if (!r) throw std::runtime_error("sem resposta");
        co_return *r;
      });
    s.por<std::optional<std::string>()>("mundo_saves", [this] { return std::optional(saves.string()); });
    if (com_achar)
      s.por<std::pair<std::string, std::string>()>("mc_achar",
                                                     [this] { return std::pair(raiz.string(), jogo.log.string()); });
    s.por<bool()>("mc_ok", [this] {
      if (mc_ok_falha) throw std::runtime_error("sem jogo");
      return mc_ok;
    });
    s.por<bool()>("mc_bedrock", [this] { return bedrock; });
    pr::Tempos tempos;
    tempos.sonda = 0;
    tempos.recarga = 0;
    mod = std::make_unique<pr::Modulo>(*c.ctx, tempos);
  }
  void garantir() { nucleo::rodar_ate(laco, mod->_garantir()); }
  void passo() { nucleo::rodar_ate(laco, mod->_passo()); }
  bool servico_ok() { return (*c.ctx->servicos.achar<bool()>("protecao_ok"))(); }
  void tocar_sessao(int segundos) {
    fs::last_write_time(mundo / "session.lock", fs::last_write_time(mundo / "session.lock") + std::chrono::seconds(segundos));
  }
};

int sondas(const V& cmds) {
  int n = 0;
  for (const auto& c : cmds) n += c.find("[QZV] prot ") != std::string::npos;
  return n;
}

TEST_F(ProtecaoModulo, MundoNovoInstalaHabilitaRecarregaEFicaOk) {
  criar();
  EXPECT_EQ(mod->copia().estado, "?");
  EXPECT_FALSE(servico_ok());
  garantir();
  const V cmds = jogo.tirar();
  ASSERT_EQ(cmds.size(), 6u);
  EXPECT_EQ(cmds[0].rfind("execute at Streamer_01 if block ~ ~ ~ #qzv:sem_portal if block ~ ~ ~ #qzv:trocavel if "
                          "block ~ ~ ~ #qzv:relevo run say [QZV] prot ",
                          0),
            0u);
  EXPECT_EQ(cmds[2], "datapack enable \"file/qzv_protecao\"");
  EXPECT_EQ(cmds[3], "reload");
  EXPECT_TRUE(pr::instalado_ok(mundo, pr::filtros_base(&*c.ctx->cfg())));
  const auto e = mod->copia();
  EXPECT_EQ(e.estado, "ok");
  EXPECT_EQ(e.mundo, "Brovanel #1");
  EXPECT_EQ(e.msg, "Bedrock e portal do End protegidos.");
  EXPECT_TRUE(servico_ok());
  EXPECT_EQ(c.console_(), V{"PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Brovanel #1'"});
  auto rees = c.ctx->servicos.achar<std::string(const std::string&)>("protecao_reescrever");
  EXPECT_EQ((*rees)("fill 0 0 0 1 1 1 stone"), "fill 0 0 0 1 1 1 stone replace #qzv:trocavel");

  // The same opened world while ok: only the key is looked at.
  garantir();
  EXPECT_TRUE(jogo.tirar().empty());
  // Opened again (a new session.lock): a full guarantee, two probe lines, no reload.
  tocar_sessao(10);
  garantir();
  const V de_novo = jogo.tirar();
  EXPECT_EQ(de_novo.size(), 2u);
  EXPECT_EQ(sondas(de_novo), 2);
  EXPECT_EQ(mod->copia().estado, "ok");
}

TEST_F(ProtecaoModulo, RelevoSoComOsFiltrosProvados) {
  criar();
  garantir();
  auto relevo = *c.ctx->servicos.achar<bool(const json&)>("protecao_relevo_ok");
  json cfg = *c.ctx->cfg();
  EXPECT_TRUE(relevo(cfg));
  cfg["filtros_relevo"] = json::array({"minecraft:dirt"});
  EXPECT_FALSE(relevo(cfg));
  EXPECT_TRUE(servico_ok());
}

TEST_F(ProtecaoModulo, EtiquetaDesconhecidaDesligaEEsperaTrintaSegundos) {
  criar();
  garantir();
  jogo.tirar();
  passo();  // the first look only marks where the log ends
  EXPECT_EQ(mod->copia().estado, "ok");
  escrever(jogo.log, "[12:00:01] [Server thread/ERROR]: Unknown block tag 'qzv:trocavel'\n", true);
  passo();
  auto e = mod->copia();
  EXPECT_EQ(e.estado, "erro");
  EXPECT_EQ(e.msg, "O jogo não carregou a proteção; os comandos seguem sem ela.");
  EXPECT_EQ(e.mundo, "Brovanel #1");
  EXPECT_FALSE(servico_ok());
  EXPECT_EQ(c.console_().back(),
            "PROTEÇÃO: o Minecraft não reconheceu o pacote de proteção; desliguei a proteção para as ações "
            "funcionarem (tento de novo em 30 s)");
  relogio->avancar(29.0);
  passo();
  EXPECT_TRUE(jogo.tirar().empty());
  relogio->avancar(1.0);
  passo();
  EXPECT_EQ(sondas(jogo.tirar()), 2);  // the pack is in place and answers: no reload
  EXPECT_EQ(mod->copia().estado, "ok");
}

TEST_F(ProtecaoModulo, LogEncurtadoSoReposiciona) {
  criar();
  garantir();
  passo();
  escrever(jogo.log, "desconhecido qzv:relevo\n");  // a new, shorter log
  passo();
  EXPECT_EQ(mod->copia().estado, "ok");
  escrever(jogo.log, "[x] Tag desconhecida: qzv:relevo\n", true);
  passo();
  EXPECT_EQ(mod->copia().estado, "erro");
}

TEST_F(ProtecaoModulo, JogoSemResponderVoltaAInterrogacao) {
  criar();
  garantir();
  // A failing pass is one diary line; the state stays.
  mc_ok_falha = true;
  passo();
  EXPECT_EQ(c.textos("PROTECAO"), (V{"erro: sem jogo", "erro: runtime_error: sem jogo"}));
  EXPECT_TRUE(c.linhas("PROTECAO")[0].problema);
  EXPECT_FALSE(c.linhas("PROTECAO")[1].problema);
  EXPECT_EQ(mod->copia().estado, "ok");
  mc_ok_falha = false;
  mc_ok = false;
  passo();
  auto e = mod->copia();
  EXPECT_EQ(e.estado, "?");
  EXPECT_EQ(e.msg, "");
  EXPECT_EQ(e.mundo, "Brovanel #1");
  EXPECT_FALSE(servico_ok());
  // Back: the same world is proved again (its key was forgotten).
  mc_ok = true;
  jogo.tirar();
  passo();
  EXPECT_EQ(sondas(jogo.tirar()), 2);
  EXPECT_EQ(mod->copia().estado, "ok");
}

// On Bedrock the Java pack's probe would be refused whole, every pass: nothing is sent, nothing is
// written into the Java world, and one diary line tells the switch, whatever the state was; back
// on Java the guarantee runs at the next pass.
TEST_F(ProtecaoModulo, NoBedrockNadaDoPacoteSai) {
  for (const bool estava_ok : {false, true}) {
    SCOPED_TRACE(estava_ok);
    fs::remove_all(mundo / "datapacks");
    c.diario.clear();
    bedrock = false;
    criar();
    if (estava_ok) {
      garantir();
      ASSERT_EQ(mod->copia().estado, "ok");
      fs::remove_all(mundo / "datapacks");
    }
    jogo.tirar();
    bedrock = true;
    for (int i = 0; i < 20; ++i) {
      relogio->avancar(31.0);
      passo();
    }
    EXPECT_TRUE(jogo.tirar().empty());
    EXPECT_FALSE(fs::exists(mundo / "datapacks"));
    auto e = mod->copia();
    EXPECT_EQ(e.estado, "?");
    EXPECT_EQ(e.msg, pr::MSG_BEDROCK);
    EXPECT_FALSE(servico_ok());
    EXPECT_EQ(c.textos("PROTECAO"), V{"live no Bedrock: o pacote de proteção do Java fica parado"});
    EXPECT_FALSE(c.linhas("PROTECAO")[0].problema);
    bedrock = false;
    passo();
    EXPECT_EQ(sondas(jogo.tirar()), 4);  // written again, enabled, reloaded, proved
    e = mod->copia();
    EXPECT_EQ(e.estado, "ok");
    EXPECT_EQ(e.msg, "Bedrock e portal do End protegidos.");
  }
}

TEST_F(ProtecaoModulo, SemRespostaNadaMuda) {
  criar();
  jogo.responde = false;
  garantir();
  EXPECT_EQ(mod->copia().estado, "?");
  EXPECT_EQ(jogo.tirar().size(), 1u);  // the first probe line, unanswered
  // The pack was written anyway: it is ready for when the game answers.
  EXPECT_TRUE(pr::instalado_ok(mundo, pr::filtros_base(&*c.ctx->cfg())));
}

TEST_F(ProtecaoModulo, SemComandoDoJogoNadaMuda) {
  criar(false);
  garantir();
  EXPECT_EQ(mod->copia().estado, "?");
}

TEST_F(ProtecaoModulo, SemLogDoJogoErroDepoisDeUmaRecarga) {
  criar(true, false);
  garantir();
  const V cmds = jogo.tirar();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "reload"), 1);
  EXPECT_EQ(mod->copia().estado, "erro");
  EXPECT_EQ(mod->copia().msg, "O pacote de proteção não ligou ainda (tento de novo).");
}

TEST_F(ProtecaoModulo, AlvoDaSonda) {
  for (const auto& [nome, alvo] : std::vector<std::pair<json, std::string>>{
           {"Steve_1", "Steve_1"},
           {"Ana Maria", "\"Ana Maria\""},
           // A name that cannot be written safely never reaches the command, and is never changed
           // into another player's.
           {"Nick Á_1", "@p"},
           {"a\"b", "@p"},
           {"Ana  Maria", "@p"},
           {"@a", "@p"},
           {"çã !", "@p"},
           {nullptr, "@p"},
           {"SEU_NICK_AQUI", "SEU_NICK_AQUI"}}) {
    // Named copies: clang 14 cannot capture a structured binding in a lambda.
    const json nick = nome;
    const std::string esperado = alvo;
    c.store.alterar([&](json& cfg) { cfg["jogador"] = nick; });
    if (!mod) criar();
    jogo.responde = false;
    garantir();
    const V cmds = jogo.tirar();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].rfind("execute at " + esperado + " if block", 0), 0u) << cmds[0];
  }
}

TEST_F(ProtecaoModulo, PlaceholderTerminaEmErro) {
  c.store.alterar([](json& cfg) { cfg["jogador"] = "SEU_NICK_AQUI"; });
  criar();
  // No player has that name, so no probe prints its code: the guarantee ends in "erro".
  garantir();
  EXPECT_EQ(mod->copia().estado, "erro");
}

TEST_F(ProtecaoModulo, FalhaAoInstalarVaiParaOEstado) {
  criar();
  escrever(mundo / "datapacks", "um arquivo");
  garantir();
  const auto e = mod->copia();
  EXPECT_EQ(e.estado, "erro");
  EXPECT_EQ(e.msg.rfind("não consegui gravar o pacote (", 0), 0u) << e.msg;
  EXPECT_TRUE(jogo.tirar().empty());
}

TEST_F(ProtecaoModulo, MundoCriadoInstalaNaHora) {
  criar();
  const fs::path novo = saves / "Brovanel #2";
  escrever(novo / "level.dat", "x");
  c.ctx->emitir("mundo_criado", {{"nome", "Brovanel #2"}, {"pasta", ""}});
  EXPECT_FALSE(fs::exists(novo / "datapacks"));
  c.ctx->emitir("mundo_criado", {{"nome", "Brovanel #2"}, {"pasta", novo.string()}});
  EXPECT_TRUE(pr::instalado_ok(novo, pr::filtros_base(&*c.ctx->cfg())));
  EXPECT_EQ(mod->copia().estado, "?");
}

TEST_F(ProtecaoModulo, RotaDoPainel) {
  criar();
  EXPECT_EQ(*mod->api("estado", {}), (json{{"estado", "?"}, {"mundo", ""}, {"msg", ""}, {"ok", true}}));
  EXPECT_FALSE(mod->api("outra", {}));
  EXPECT_EQ(*mod->estado(), (json{{"estado", "?"}, {"mundo", ""}, {"msg", ""}}));
}

}  // namespace

namespace {

// A game that answers but refuses: the first guarantee runs whole and tells the refusal once in the
// game's words; then, pass after pass, only one quiet probe line goes out, at a pace that grows,
// until the answer changes: then the change is told once and the protection comes up.
struct CasoRecusa {
  const char* nome;
  std::string recusa;
  bool so_a_sonda;
  std::string no_cartao;  // what the card shows of it
};

TEST_F(ProtecaoModulo, JogoQueRecusaUmaLinhaEOlharQuieto) {
  const CasoRecusa casos[] = {
      {"sem cheats", "Unknown or incomplete command, see below for error", false,
       "O jogo recusou os comandos da proteção: “Unknown or incomplete command, see below for error”. Ligue os cheats"},
      {"sem permissão", "You do not have permission to use this command", false, "“You do not have permission"},
      {"só a sonda", "Unknown block tag 'qzv:sem_portal'", true, "“Unknown block tag 'qzv:sem_portal'”"},
      {"jogador fora", "No player was found", false, "“No player was found”"},
      {"mod com erro", "HTTP 500 erro: Internal Server Error", false,
       "O mod do jogo não aceitou os comandos da proteção: o mod do jogo deu erro (HTTP 500)"},
  };
  criar();
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    mod = std::make_unique<pr::Modulo>(*c.ctx, pr::Tempos{.sonda = 0, .recarga = 0});
    c.limpar();
    jogo.tirar();
    jogo.recusa = k.recusa;
    jogo.so_a_sonda = k.so_a_sonda;
    jogo.quietos = 0;
    jogo.conhece = jogo.habilitou = false;
    passo();
    EXPECT_EQ(jogo.tirar().size(), 6u);
    auto e = mod->copia();
    EXPECT_EQ(e.estado, "erro");
    EXPECT_NE(e.msg.find(k.no_cartao), std::string::npos) << e.msg;
    ASSERT_EQ(c.console_().size(), 1u);
    EXPECT_EQ(c.console_()[0].rfind(k.recusa.starts_with("HTTP") ? "PROTEÇÃO: o mod do jogo recusou" : "PROTEÇÃO: o jogo recusou", 0), 0u)
        << c.console_()[0];
    // Ten minutes: one quiet line a minute (never tighter than the 30 s of a plain failure), and no
    // other command nor line.
    std::size_t olhares = 0;
    for (int s = 0; s < 600; s += 6) {
      relogio->avancar(6.0);
      passo();
      const V cmds = jogo.tirar();
      olhares += cmds.size();
      for (const auto& x : cmds) EXPECT_NE(x.find("[QZV] prot "), std::string::npos) << x;
    }
    EXPECT_GE(olhares, 9u);
    EXPECT_LE(olhares, 10u);
    EXPECT_EQ(jogo.quietos, static_cast<int>(olhares));
    EXPECT_EQ(c.console_().size(), 1u);
    EXPECT_TRUE(c.linhas().empty());
    EXPECT_NE(mod->copia().msg.find(k.no_cartao), std::string::npos);
    // The game closed, then back refusing as before: nothing sent while it is gone and the card
    // no longer tells the refusal; back, one quiet look at once puts it on the card again, with
    // no new line.
    mc_ok = false;
    for (int s = 0; s < 120; s += 6) {
      relogio->avancar(6.0);
      passo();
    }
    EXPECT_TRUE(jogo.tirar().empty());
    EXPECT_EQ(mod->copia().estado, "?");
    EXPECT_EQ(mod->copia().msg, "");
    mc_ok = true;
    passo();
    EXPECT_EQ(jogo.tirar().size(), 1u);
    EXPECT_EQ(mod->copia().estado, "erro");
    EXPECT_NE(mod->copia().msg.find(k.no_cartao), std::string::npos) << mod->copia().msg;
    for (int s = 0; s < 120; s += 6) {
      relogio->avancar(6.0);
      passo();
    }
    EXPECT_LE(jogo.tirar().size(), 2u);  // the minute's pace again
    EXPECT_EQ(c.console_().size(), 1u);
    // Cheats on: the quiet look sees another answer; the change is told and the protection holds.
    jogo.recusa.reset();
    for (int s = 0; s < 400 && mod->copia().estado != "ok"; s += 6) {
      relogio->avancar(6.0);
      passo();
    }
    EXPECT_EQ(mod->copia().estado, "ok");
    const auto linhas = c.console_();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[1], "PROTEÇÃO: a resposta do jogo mudou (agora: “OK”); tento ligar a proteção de novo");
    EXPECT_EQ(linhas[2], "PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Brovanel #1'");
  }
}

}  // namespace
