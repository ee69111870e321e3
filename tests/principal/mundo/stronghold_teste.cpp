// The stronghold search against scripted locate answers and captured log lines, the automatic
// step on an injected clock, and the nick follow-up.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/mundo/stronghold.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace {

using json = nlohmann::ordered_json;
using V = std::vector<std::string>;
using principal::PontoXZ;
using principal::SH;

TEST(ParseLocate, QuatroFormasELimites) {
  const std::vector<std::pair<std::string, std::optional<PontoXZ>>> casos = {
      {"The nearest minecraft:stronghold is at [1234, ~, -567] (1500 blocks away)", PontoXZ{1234, -567}},
      {"at [1234, 70, -567]", PontoXZ{1234, -567}},
      {"x: 1234, Z=-567", PontoXZ{1234, -567}},
      {"1234 ~ -567", PontoXZ{1234, -567}},
      {"[30000000, ~, 5]", std::nullopt},
      {"[29999999, ~, -29999999]", PontoXZ{29999999, -29999999}},
      {"[123456789012345678901234567890, ~, 5]", std::nullopt},
      {"[30000000, ~, 5] mas x=1 z=2", PontoXZ{1, 2}},
      {"Could not find", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [t, esperado] : casos) EXPECT_EQ(principal::_parse_locate(t), esperado) << t;
}

struct Fixture : teste::AmbienteDiario {
  nucleo::Configuracao store{json{{"jogador", "Streamer01"}, {"raio_stronghold", 128}, {"silenciar_comandos", true}}};
  V console, enviados, diario_linhas;
  // Scripted answers of the locate commands, in order; none: the mod gives no answer.
  std::deque<std::optional<std::string>> respostas;
  std::optional<std::array<double, 3>> pos;
  std::deque<std::pair<double, std::string>> linhas;
  bool segue = false, responde = true;
  principal::ChaveMundo mundo{std::string("Mundo"), std::string("Mundo:7")};
  principal::AmbienteMundo a;
  nucleo::Laco laco;

  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    SH().zerar();
    a.config = &store;
    a.salvar = [](const json&) {};
    a.log = [this](std::string_view t) { console.emplace_back(t); };
    a.imprimir = [this](std::string_view t) { console.emplace_back(t); };
    a.diario = [this](std::string_view tag, std::string_view m, bool p) {
      diario_linhas.push_back(std::string(tag) + (p ? "!! " : " ") + std::string(m));
    };
    a.posicao = [this](const json&) { return pos; };
    a.run = [this](std::shared_ptr<const json>, std::string c, int) -> nucleo::awaitable<std::optional<std::string>> {
      enviados.push_back(c);
      if (c.find("locate structure") == std::string::npos) co_return "OK";
      if (respostas.empty()) co_return "";
      auto r = respostas.front();
      respostas.pop_front();
      co_return r;
    };
    a.jogo_responde = [this] { return responde; };
    a.linhas_locate = [this] { return linhas; };
    a.consumir_locate = [this](const std::pair<double, std::string>& l) {
      auto it = std::find(linhas.begin(), linhas.end(), l);
      if (it != linhas.end()) linhas.erase(it);
    };
    a.segue_log = [this] { return segue; };
    a.mundo_atual = [this] { return mundo; };
    // Pauses pass at once, moving the fixed clock on.
    a.dormir = [this](double s) -> nucleo::awaitable<void> {
      agora += s;
      mono += s;
      co_return;
    };
  }
  void TearDown() override {
    SH().zerar();
    teste::AmbienteDiario::TearDown();
  }
  principal::Busca buscar(bool perto = false) { return nucleo::rodar_ate(laco, principal::procurar_strongholds(a, perto)); }
  int locates() const {
    int n = 0;
    for (const auto& c : enviados) n += c.find("locate structure") != std::string::npos;
    return n;
  }
};

TEST_F(Fixture, BuscaJuntaPertoSeparaLongeERestauraGamerule) {
  respostas = {"[1000, ~, 1000]", "[1095, ~, 1000]", "[1096, ~, 1000]", "Could not find", "", "x", "", ""};
  const auto b = buscar();
  EXPECT_EQ(b.achadas, (std::vector<PontoXZ>{{1000, 1000}, {1096, 1000}}));
  EXPECT_EQ(b.novas, 2);
  EXPECT_EQ(b.motivo, "nao-existe");  // a not-found at one point stays in the result
  EXPECT_EQ(enviados.front(), "gamerule sendCommandFeedback true");
  EXPECT_EQ(enviados.back(), "gamerule sendCommandFeedback false");
  EXPECT_EQ(enviados[1], "execute in minecraft:overworld positioned 0 64 0 run locate structure minecraft:stronghold");
  const auto sh = SH().copia();
  EXPECT_EQ(sh.estado, "ok");
  EXPECT_EQ(sh.msg, "Stronghold protegida (2 locais)");
  EXPECT_FALSE(sh.buscando);
  EXPECT_EQ(diario_linhas.back(), "STRONGHOLD protegidas 2 strongholds (2 novas) lidas por resposta: X=1000 Z=1000, X=1096 Z=1000");
  const json z = (*store.ler())["zonas_protegidas"];
  EXPECT_EQ(z[0]["mundo"], "Mundo:7");
}

TEST_F(Fixture, DuasRespostasMudasParamEGameruleVolta) {
  respostas = {"", "??"};
  const auto b = buscar();
  EXPECT_TRUE(b.achadas.empty());
  EXPECT_EQ(b.motivo, "estranha");
  EXPECT_EQ(locates(), 2);
  EXPECT_EQ(enviados.back(), "gamerule sendCommandFeedback false");
  EXPECT_EQ(SH().copia().mudo, 1);
  EXPECT_EQ(SH().copia().tentativas, 1);
}

// A game that refuses the search (no cheats, no permission, the mod's error) stops it at the first
// point, with no wait for the log, and the card tells the refusal in the game's words.
TEST_F(Fixture, RecusaDoJogoParaNaHoraComAsPalavrasDoJogo) {
  const std::pair<std::string, std::string> casos[] = {
      {"Unknown or incomplete command, see below for error", "o jogo recusou: Unknown or incomplete command"},
      {"You do not have permission to use this command", "o jogo recusou: You do not have permission"},
      {"HTTP 500 erro: Internal Server Error", "o mod do jogo deu erro (HTTP 500)"},
      // The command's own numbers under the refusal are no position.
      {"Incorrect argument for command\n...ositioned 1 64 3 run locate structure [1, 2, 3]<--[HERE]",
       "o jogo recusou: Incorrect argument for command"},
  };
  for (const auto& [resposta, frase] : casos) {
    SCOPED_TRACE(resposta);
    SH().zerar();
    enviados.clear();
    respostas = {resposta, resposta, resposta};
    const auto b = buscar();
    EXPECT_TRUE(b.achadas.empty());
    ASSERT_TRUE(b.motivo);
    EXPECT_EQ(b.motivo->rfind("recusou:" + frase, 0), 0u) << *b.motivo;
    EXPECT_EQ(locates(), 1);
    EXPECT_EQ(enviados.back(), "gamerule sendCommandFeedback false");
    EXPECT_EQ(SH().copia().mudo, 1);
    const std::string texto = principal::_sh_texto_falha(b.motivo);
    EXPECT_EQ(texto.rfind("A busca da Stronghold não rodou: " + frase, 0), 0u) << texto;
    EXPECT_EQ(texto.find("Internal Server Error"), std::string::npos) << texto;
  }
}

// A reply cut after the game took the search, or the game's time running out with it, is no
// refusal: the game may have run it, so its answer is looked for in the log, and without it the
// card says the search may have run, and why.
TEST_F(Fixture, RespostaCortadaNaoEhRecusa) {
  const std::string cortada = "CORTADA a resposta veio cortada (partial message)";
  const struct {
    const char* nome;
    std::string resposta;
    bool no_log;
    std::string motivo, texto;
  } casos[] = {
      {"cortada, a posição chega ao log", cortada, true, "", ""},
      {"cortada, nada no log", cortada, false, "cortada",
       "A resposta do jogo à busca da Stronghold veio cortada: a busca pode ter rodado."},
      {"tempo esgotado, a posição chega ao log", "TEMPO", true, "", ""},
      {"tempo esgotado, nada no log", "TEMPO", false, "tempo",
       "O jogo demorou demais para responder à busca da Stronghold: a busca pode ter rodado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    SH().zerar();
    enviados.clear();
    respostas = {c.resposta, c.resposta};
    segue = c.no_log;
    linhas.clear();
    if (c.no_log) linhas.emplace_back(mono, "The nearest minecraft:stronghold is at [1234, ~, -567] (1500 blocks away)");
    const auto b = buscar();
    if (c.no_log) {
      EXPECT_EQ(b.achadas, (std::vector<PontoXZ>{{1234, -567}}));
      continue;
    }
    EXPECT_TRUE(b.achadas.empty());
    EXPECT_EQ(b.motivo, c.motivo);
    EXPECT_EQ(locates(), 2);
    const std::string texto = principal::_sh_texto_falha(b.motivo);
    EXPECT_EQ(texto.rfind(c.texto, 0), 0u) << texto;
  }
}

// A page in the game's place (a router's login, a proxy's error) holds numbers that are no
// position: no zone is made, and the card says a page answered where the mod should be.
TEST_F(Fixture, PaginaNoLugarDoJogoNaoDaPosicao) {
  for (const std::string pagina :
       {"<!DOCTYPE html><html><head><title>TP-Link Login</title></head><body>Login 192.168.0.1 [1, 2, 3]</body></html>",
        "<title>Error 1020</title> [1000, ~, -567]"}) {
    SCOPED_TRACE(pagina);
    SH().zerar();
    enviados.clear();
    respostas = {pagina, pagina, pagina};
    const auto b = buscar();
    EXPECT_TRUE(b.achadas.empty());
    ASSERT_TRUE(b.motivo);
    EXPECT_EQ(b.motivo->rfind("recusou:", 0), 0u) << *b.motivo;
    EXPECT_NE(principal::_sh_texto_falha(b.motivo).find("página da web"), std::string::npos)
        << principal::_sh_texto_falha(b.motivo);
    EXPECT_FALSE(store.ler()->contains("zonas_protegidas"));
    EXPECT_NE(SH().copia().estado, "ok");
  }
}

TEST_F(Fixture, SemModParaNaHora) {
  respostas = {std::nullopt};
  EXPECT_EQ(buscar().motivo, "sem-mod");
  EXPECT_EQ(locates(), 1);
}

TEST_F(Fixture, RespostaVaziaLeDoLogSoLinhasNovas) {
  // A line from before the command (more than 0.5 s) is ignored; the fresh one is used and removed.
  // Setting the computer's clock, back or forward, changes neither which line is fresh nor the wait.
  for (const double passo : {0.0, -3600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    SH().zerar();
    enviados.clear();
    diario_linhas.clear();
    agora = teste::T_BASE + passo;
    linhas = {{mono - 5, "[Server] stronghold at [9000, ~, 9000]"}, {mono, "[Server] stronghold at [-300, ~, 400]"}};
    segue = true;
    respostas = {"", "Could not find", "Could not find", "Could not find", "Could not find", "Could not find",
                 "Could not find", "Could not find"};
    const auto b = buscar();
    EXPECT_EQ(b.achadas, (std::vector<PontoXZ>{{-300, 400}}));
    EXPECT_EQ(linhas.size(), 1u);
    ASSERT_FALSE(diario_linhas.empty());
    EXPECT_NE(diario_linhas.back().find("lidas por log"), std::string::npos);
  }
  // No answer and nothing in the log: the wait ends 4.5 s in by the monotonic clock, even when the
  // computer's clock goes back meanwhile.
  SH().zerar();
  enviados.clear();
  linhas.clear();
  respostas = {""};
  const double m0 = mono;
  int pausas = 0;
  a.dormir = [this, &pausas](double s) -> nucleo::awaitable<void> {
    agora += s - 600;
    mono += s;
    if (++pausas > 2000) segue = false;  // a wait that never ends stops here, and fails below
    co_return;
  };
  const auto b = buscar();
  EXPECT_TRUE(b.achadas.empty());
  EXPECT_LE(pausas, 2000);
  EXPECT_LT(mono - m0, 60.0) << locates() << " buscas";
}

TEST_F(Fixture, OcupadoNaoMandaNada) {
  SH().mudar([](principal::EstadoSH& s) { s.buscando = true; });
  EXPECT_EQ(buscar().motivo, "ocupado");
  EXPECT_TRUE(enviados.empty());
}

TEST_F(Fixture, PertoSemPosicaoNaoPerguntaNada) {
  const auto b = buscar(true);
  EXPECT_TRUE(b.achadas.empty());
  EXPECT_FALSE(b.motivo);
  EXPECT_EQ(locates(), 0);
  EXPECT_EQ(SH().copia().tentativas, 1);
}

TEST_F(Fixture, ComandoRaioEUso) {
  nucleo::rodar_ate(laco, principal::cmd_proteger_stronghold(a, {"stronghold", "abc"}));
  EXPECT_EQ(console, V{"Use: proteger stronghold   ou   proteger stronghold 150"});
  console.clear();
  respostas = {"[1234, ~, -567]"};
  nucleo::rodar_ate(laco, principal::cmd_proteger_stronghold(a, {"fortaleza", "5"}));
  const json z = (*store.ler())["zonas_protegidas"];
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0]["nome"], "stronghold");
  EXPECT_EQ(z[0]["raio"], 8);
  EXPECT_EQ(diario_linhas.back(), "STRONGHOLD protegida pelo botão/comando");
}

// ---- the automatic step, on wall-clock time the test moves

struct Passo : Fixture {
  void SetUp() override {
    Fixture::SetUp();
    store.alterar([](json& c) {
      c["proteger_stronghold_ao_iniciar"] = true;
      c["espera_stronghold_segundos"] = 0;
    });
  }
  void passo(double em) {
    ir(em);
    nucleo::rodar_ate(laco, principal::_sh_passo(a));
  }
  void ir(double em) {
    agora = teste::T_BASE + em + desvio;
    mono = 100.0 + em;
  }
  double desvio = 0;  // the computer's clock set off by this much
};

// The retry's 20 s and the opening wait follow time as it passes, whatever the computer's clock is
// set to meanwhile: an hour back does not hold the search off, an hour forward does not hurry it.
TEST_F(Passo, AcertarAHoraDoComputadorNaoMudaAsEsperas) {
  for (const double passo_relogio : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo_relogio);
    SH().zerar();
    desvio = 0;
    passo(0);
    desvio = passo_relogio;
    passo(2);  // still the opening wait
    EXPECT_EQ(SH().copia().msg, "Mundo aberto. Vou procurar a Stronghold em instantes...");
    respostas = {std::nullopt};
    passo(5);
    EXPECT_EQ(SH().copia().msg, "Ainda não achei a Stronghold. Tento de novo em 20 s...");
    desvio = 0;
    respostas = {std::nullopt};
    passo(24);
    EXPECT_EQ(SH().copia().tentativas, 1);
    passo(25);
    EXPECT_EQ(SH().copia().msg, "Ainda não achei a Stronghold. Tento de novo em 40 s...");
  }
}

TEST_F(Passo, AtrasosVinteQuarentaOitentaEntaoFalhou) {
  passo(0);  // first sight: silencing gamerules, then the opening wait (5 s at least)
  EXPECT_EQ(SH().copia().msg, "Mundo aberto. Vou procurar a Stronghold em instantes...");
  respostas = {std::nullopt};
  passo(5);
  EXPECT_EQ(SH().copia().msg, "Ainda não achei a Stronghold. Tento de novo em 20 s...");
  respostas = {std::nullopt};
  passo(24);  // not yet
  EXPECT_EQ(SH().copia().tentativas, 1);
  passo(25);
  EXPECT_EQ(SH().copia().msg, "Ainda não achei a Stronghold. Tento de novo em 40 s...");
  respostas = {std::nullopt};
  passo(65);
  EXPECT_EQ(SH().copia().msg, "Ainda não achei a Stronghold. Tento de novo em 80 s...");
  respostas = {std::nullopt};
  passo(145);
  EXPECT_EQ(SH().copia().estado, "falhou");
  EXPECT_EQ(SH().copia().msg, "O Minecraft não respondeu à busca.");
  EXPECT_EQ(diario_linhas.back(), "STRONGHOLD!! não consegui achar a Stronghold sozinho (sem-mod)");
  const auto n = locates();
  passo(400);
  EXPECT_EQ(locates(), n);
}

TEST_F(Passo, DuasBuscasMudasEncerram) {
  passo(0);
  respostas = {"", ""};
  passo(5);
  EXPECT_EQ(SH().copia().msg, "Ainda não achei a Stronghold. Tento de novo em 20 s...");
  respostas = {"", ""};
  passo(25);
  EXPECT_EQ(SH().copia().estado, "falhou");
}

TEST_F(Passo, TrocaDeMundoELeituraRasgada) {
  store.alterar([](json& c) {
    c["zonas_protegidas"] = json::array({{{"nome", "stronghold"}, {"x", 1}, {"z", 1}, {"raio", 128}, {"auto", true}, {"mundo", "Mundo:7"}},
                                         {{"nome", "stronghold 2"}, {"x", 5}, {"z", 5}, {"raio", 128}, {"auto", true}, {"mundo", "Velho:1"}}});
  });
  passo(0);
  EXPECT_EQ(console.front(), "Mundo 'Mundo': tirei 1 proteção(ões) de Stronghold do mundo anterior; vou procurar a Stronghold deste.");
  EXPECT_EQ(SH().copia().estado, "ok");
  EXPECT_EQ(SH().copia().msg, "Stronghold protegida (1 local)");
  // The game saving the world while we read it: the same name without its seed is no new world.
  mundo.chave = "Mundo";
  console.clear();
  passo(3);
  EXPECT_TRUE(console.empty());
  EXPECT_EQ((*store.ler())["zonas_protegidas"].size(), 1u);
  EXPECT_EQ(SH().copia().chave, "Mundo:7");
}

TEST_F(Passo, JogoFechadoEsperando) {
  responde = false;
  passo(0);
  EXPECT_EQ(SH().copia().estado, "esperando");
  EXPECT_TRUE(enviados.empty());
}

// ---- the nick follow-up

TEST_F(Fixture, NickTabela) {
  struct Caso {
    std::string r1, r2;
    bool local;
    bool adota;
  };
  const std::vector<Caso> casos = {
      {"Test failed", "Test passed", false, true},  // the configured one is gone, the logged one plays
      {"Test passed", "", false, false},            // a friend joined: ours still plays
      {"", "", true, true},                         // blank answers, the local player
      {"", "", false, false},                       // blank answers, someone else
      {"Test failed", "Test failed", true, false},
  };
  for (const auto& c : casos) {
    store.alterar([](json& cfg) { cfg["jogador"] = "Antigo"; });
    std::deque<std::string> r = {c.r1, c.r2};
    a.run = [&](std::shared_ptr<const json>, std::string cmd, int) -> nucleo::awaitable<std::optional<std::string>> {
      enviados.push_back(cmd);
      auto x = r.front();
      r.pop_front();
      co_return x;
    };
    EXPECT_TRUE(nucleo::rodar_ate(laco, principal::_jogador_conferir(a, "Novo_1", c.local)));
    EXPECT_EQ((*store.ler())["jogador"], c.adota ? "Novo_1" : "Antigo") << c.r1 << "/" << c.r2;
  }
  EXPECT_EQ(enviados[0], "execute if entity Antigo");
  EXPECT_EQ(enviados[1], "execute if entity Novo_1");
  // No answer: the check has not ended.
  a.run = [](std::shared_ptr<const json>, std::string, int) -> nucleo::awaitable<std::optional<std::string>> {
    co_return std::nullopt;
  };
  EXPECT_FALSE(nucleo::rodar_ate(laco, principal::_jogador_conferir(a, "Novo_1", true)));
}

// The configured name goes to the game in the one command form; a name that cannot be written
// safely is never sent, and a logged name that is no valid name is never saved.
TEST_F(Fixture, NickNaFormaDoComando) {
  struct Caso {
    std::string atual, logado;
    std::vector<std::string> esperados;  // the commands sent, in order
    std::string fica;                    // `jogador` afterwards
  };
  const std::vector<Caso> casos = {
      {"Ana Maria", "Novo_1", {"execute if entity \"Ana Maria\"", "execute if entity Novo_1"}, "Novo_1"},
      {"Steve", "Novo_1", {"execute if entity Steve", "execute if entity Novo_1"}, "Novo_1"},
      {"a\"b", "Novo_1", {"execute if entity Novo_1"}, "Novo_1"},
      {"@a", "Novo_1", {"execute if entity Novo_1"}, "Novo_1"},
      {"", "Novo_1", {"execute if entity Novo_1"}, "Novo_1"},
      {"Antigo", "Ana Maria", {"execute if entity Antigo", "execute if entity \"Ana Maria\""}, "Ana Maria"},
      {"Antigo", "x\"] @e[", {}, "Antigo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.atual + " / " + c.logado);
    store.alterar([&](json& cfg) { cfg["jogador"] = c.atual; });
    std::vector<std::string> cmds;
    a.run = [&](std::shared_ptr<const json>, std::string cmd, int) -> nucleo::awaitable<std::optional<std::string>> {
      cmds.push_back(cmd);
      co_return std::string();  // blank answers: the local player's name is taken
    };
    EXPECT_TRUE(nucleo::rodar_ate(laco, principal::_jogador_conferir(a, c.logado, true)));
    EXPECT_EQ(cmds, c.esperados);
    EXPECT_EQ((*store.ler())["jogador"], c.fica);
  }
}

}  // namespace
