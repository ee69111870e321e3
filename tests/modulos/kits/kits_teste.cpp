#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_versao.hpp"
#include "modulos/kits/kits.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace {

using json = nlohmann::ordered_json;
using V = std::vector<std::string>;
namespace mk = modulos::kits;

std::shared_ptr<const programa::drops_logica::Catalogo> catalogo() {
  static const auto c =
      programa::drops_logica::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return c;
}

TEST(KitsRespostas, Vida) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<bool>>> casos = {
      {"Streamer01 has the following entity data: 20.0f", true},
      {"Streamer01 has the following entity data: 0.0f", false},
      {"x: -3.5f  ", false},
      {"No entity was found", false},
      {"SEM_MUNDO", false},
      {"Error: x", false},
      {"ERRO algo", std::nullopt},
      {"OK", std::nullopt},
      {"OK 3", true},
      {"OK 0", false},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [r, esperado] : casos) EXPECT_EQ(mk::ler_vida(r), esperado) << r.value_or("<nada>");
}

TEST(KitsRespostas, Liberacao) {
  EXPECT_TRUE(mk::liberacao_aceita("OK"));
  EXPECT_TRUE(mk::liberacao_aceita(""));
  EXPECT_TRUE(mk::liberacao_aceita("Removed tag"));
  for (const char* r : {"  ERRO x", "SEM_JOGADOR", "TEMPO", "HTTP 500 erro: x"}) EXPECT_FALSE(mk::liberacao_aceita(r)) << r;
  EXPECT_FALSE(mk::liberacao_aceita(std::nullopt));
}

// The game behind mc_exec: records each command and answers the health probe as told.
struct KitsModulo : ::testing::Test {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  nucleo::Laco laco;
  teste::ContextoTeste c{json{{"jogador", "Streamer01"},
                              {"modo_chat", "comandos"},
                              {"kits", {{"comandos", {{"ligado", true},
                                                      {"itens", json::array({{{"id", "bread"}, {"qtd", 5}, {"ench", json::object()}, {"ligado", true}}})}}}}}}};
  V enviados;
  std::string vida = "OK";
  std::string resposta = "OK";  // what the game answers a give
  bool falhar = false;
  // When set: the answer to the i-th give (from 0), none for a game that drops there.
  std::function<std::optional<std::string>(int)> resposta_da_give;
  int gives = 0;
  long long mortes = 0, entradas = 0;
  std::unique_ptr<mk::Modulo> m;

  void SetUp() override {
    auto& s = c.ctx->servicos;
    s.por<nucleo::awaitable<std::string>(std::string)>("mc_exec", [this](std::string cmd) -> nucleo::awaitable<std::string> {
      if (falhar) throw std::runtime_error("sem conexão");
      enviados.push_back(cmd);
      if (cmd.find(" Health") != std::string::npos) co_return vida;
      if (cmd.find(" give ") != std::string::npos && resposta_da_give) {
        auto r = resposta_da_give(gives++);
        if (!r) throw std::runtime_error("sem conexão");
        co_return *r;
      }
      co_return cmd.find(" give ") != std::string::npos ? resposta : std::string("OK");
    });
    s.por<long long()>("mc_mortes", [this] { return mortes; });
    s.por<long long()>("mc_entrou", [this] { return entradas; });
    m = std::make_unique<mk::Modulo>(*c.ctx, catalogo());
  }
  void passo() { nucleo::rodar_ate(laco, m->_passo()); }
  V tirar() { return std::exchange(enviados, {}); }
  int dadas(const V& v) {
    int n = 0;
    for (const auto& l : v) n += l.find(" run give ") != std::string::npos;
    return n;
  }
};

TEST_F(KitsModulo, PrimeiroPassoSoGuardaOsContadores) {
  mortes = 3;
  entradas = 2;
  passo();
  EXPECT_TRUE(tirar().empty());
  EXPECT_FALSE(m->janela_aberta());
}

TEST_F(KitsModulo, RenascerEsperaVivoEEntregaUmaVez) {
  passo();
  mortes = 1;
  vida = "Streamer01 has the following entity data: 0.0f";
  passo();
  EXPECT_EQ(c.textos("KIT"),
            V{"você morreu: o kit do modo comandos sai assim que você estiver vivo (só o que estiver faltando)"});
  EXPECT_EQ(tirar(), (V{"tag Streamer01 remove qzv_kit_ok", "data get entity @a[name=Streamer01,limit=1] Health"}));
  // Under 1.5 s no new attempt.
  relogio->avancar(1.0);
  passo();
  EXPECT_TRUE(tirar().empty());
  relogio->avancar(0.5);
  vida = "Streamer01 has the following entity data: 20.0f";
  passo();
  const V v = tirar();
  EXPECT_EQ(v.front(), "data get entity @a[name=Streamer01,limit=1] Health");
  EXPECT_EQ(dadas(v), 1);
  EXPECT_NE(v.back().find(" run tag "), std::string::npos) << v.back();
  EXPECT_NE(v.back().find(" add qzv_kit_ok"), std::string::npos) << v.back();
  EXPECT_FALSE(m->janela_aberta());
  EXPECT_EQ(m->entregas(), 1);
  EXPECT_EQ(c.textos("KIT").back(), "kit entregue; a janela fechou (inventário vazio depois disso não traz o kit de volta)");
}

// The window follows time as it passes: the computer's clock set back an hour does not hold the kit
// off, nor set forward an hour close the window before the kit went out.
TEST_F(KitsModulo, JanelaAtravessaUmAcertoDoRelogio) {
  for (const double passo_relogio : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo_relogio);
    passo();
    mortes += 1;
    vida = "Streamer01 has the following entity data: 0.0f";
    passo();
    EXPECT_EQ(dadas(tirar()), 0);
    relogio->acertar_parede(passo_relogio);
    relogio->avancar(1.5);
    vida = "Streamer01 has the following entity data: 20.0f";
    passo();
    EXPECT_EQ(dadas(tirar()), 1);
    EXPECT_FALSE(m->janela_aberta());
  }
  EXPECT_EQ(m->entregas(), 2);
}

TEST_F(KitsModulo, CarenciaDaMorteQuatroSegundos) {
  passo();
  mortes = 1;
  vida = "20.0f";
  passo();  // alive at once after a death, never seen dead: not trusted yet
  EXPECT_EQ(dadas(tirar()), 0);
  relogio->avancar(2.0);
  passo();
  EXPECT_EQ(dadas(tirar()), 0);
  relogio->avancar(2.0);  // exactly 4.0 s
  passo();
  EXPECT_EQ(dadas(tirar()), 1);
}

TEST_F(KitsModulo, EntradaEMorteJuntasSemCarencia) {
  passo();
  mortes = 1;
  entradas = 1;
  vida = "20.0f";
  passo();
  EXPECT_EQ(c.textos("KIT").front().rfind("você entrou no mundo: ", 0), 0u);
  EXPECT_EQ(dadas(tirar()), 1);
}

TEST_F(KitsModulo, SemRespostaDeVidaRepeteAteAJanelaAcabar) {
  passo();
  entradas = 1;
  passo();  // "OK": the probe says nothing, the kit goes out and the window stays
  EXPECT_EQ(dadas(tirar()), 1);
  EXPECT_TRUE(m->janela_aberta());
  relogio->avancar(30.0);
  passo();
  relogio->avancar(4.0);  // slow pace now: 5 s
  passo();
  EXPECT_EQ(dadas(tirar()), 1);
  relogio->avancar(116.0);  // exactly 150 s: still open
  passo();
  EXPECT_TRUE(m->janela_aberta());
  relogio->avancar(0.5);
  passo();
  EXPECT_FALSE(m->janela_aberta());
  EXPECT_EQ(m->entregas(), 3);
}

TEST_F(KitsModulo, TrocaDeModoFechaAJanela) {
  passo();
  entradas = 1;
  vida = "0.0f";
  passo();
  EXPECT_TRUE(m->janela_aberta());
  c.store.alterar([](json& cfg) { cfg["modo_chat"] = "drops"; });
  passo();
  EXPECT_FALSE(m->janela_aberta());
}

TEST_F(KitsModulo, FalhaDoCanal) {
  passo();
  entradas = 1;
  falhar = true;
  passo();  // the release fails: retried later
  EXPECT_TRUE(m->janela_aberta());
  falhar = false;
  EXPECT_EQ(nucleo::rodar_ate(laco, m->dar_agora()), 1);
  falhar = true;
  EXPECT_EQ(nucleo::rodar_ate(laco, m->dar_agora()), 0);
  EXPECT_EQ(m->ultimo_erro(), "o jogo não respondeu (abra o Minecraft num mundo)");
}

// "Dar o kit agora" answers at once; the module's state then says how that give went, in words
// the card shows: sent, refused by the game, the game not answering, or nothing to give.
TEST_F(KitsModulo, DarAgoraContaNoEstadoOQueAconteceu) {
  struct Caso {
    std::string nome;
    std::function<void()> preparar;
    std::string estado, erro;
    long long enviados;
  };
  const json vazio{{"ligado", true}, {"itens", json::array()}};
  const json dois{{"ligado", true},
                  {"itens", json::array({{{"id", "bread"}, {"qtd", 5}, {"ench", json::object()}, {"ligado", true}},
                                         {{"id", "apple"}, {"qtd", 3}, {"ench", json::object()}, {"ligado", true}}})}};
  const std::vector<Caso> casos = {
      {"o jogo aceitou", [] {}, "feito", "", 1},
      {"sem mundo aberto", [&] { resposta = "SEM_MUNDO"; }, "falhou", "o jogo recusou: não há mundo aberto no jogo", 1},
      {"sem o jogador", [&] { resposta = "No player was found"; }, "falhou", "o jogo recusou: No player was found", 1},
      {"comando desconhecido", [&] { resposta = "Unknown or incomplete command, see below for error\n...give <--[HERE]"; },
       "falhou", "o jogo recusou: Unknown or incomplete command, see below for error\n...give <--[HERE]", 1},
      {"argumento errado", [&] { resposta = "Incorrect argument for command"; }, "falhou",
       "o jogo recusou: Incorrect argument for command", 1},
      // The mod's own HTTP failures: the mod named, the status in words, no English stock phrase;
      // a body with more to say is kept.
      {"o mod deu erro", [&] { resposta = "HTTP 500 erro: Internal Server Error"; }, "falhou", "o mod do jogo deu erro (HTTP 500)", 1},
      {"o mod sem a rota", [&] { resposta = "HTTP 404 erro: Not Found"; }, "falhou",
       "o mod do jogo não tem esse pedido (HTTP 404): confira o endereço do jogo na aba Conexão", 1},
      {"chave errada", [&] { resposta = "HTTP 401 erro: unauthorized"; }, "falhou",
       "o mod do jogo não aceitou a chave da API (HTTP 401): confira a chave na aba Conexão", 1},
      {"o mod explica", [&] { resposta = "HTTP 503 erro: servidor ainda carregando o mundo"; }, "falhou",
       "o mod do jogo deu erro (HTTP 503): servidor ainda carregando o mundo", 1},
      {"o jogo fechado", [&] { falhar = true; }, "falhou", "o jogo não respondeu (abra o Minecraft num mundo)", 0},
      {"kit vazio", [&] { c.ctx->gravar_config([&](json& cfg) { cfg["kits"]["comandos"] = vazio; }); }, "vazio", "", 0},
      // A two-item kit whose first give went: the card says how many lines the game took.
      {"o jogo caiu no meio",
       [&] {
         c.ctx->gravar_config([&](json& cfg) { cfg["kits"]["comandos"] = dois; });
         resposta_da_give = [](int i) { return i == 0 ? std::optional<std::string>("OK") : std::nullopt; };
       },
       "em_parte", "o jogo não respondeu (abra o Minecraft num mundo)", 1},
      {"o jogo recusou o resto",
       [&] {
         c.ctx->gravar_config([&](json& cfg) { cfg["kits"]["comandos"] = dois; });
         resposta_da_give = [](int i) { return std::optional<std::string>(i == 0 ? "OK" : "No player was found"); };
       },
       "em_parte", "o jogo recusou: No player was found", 1},
      // A cut reply: the game took the line and may have given the item, so never "falhou"; the
      // lines taken before it are counted.
      {"a resposta veio cortada", [&] { resposta = "CORTADA a resposta veio cortada (partial message)"; }, "cortada",
       std::string(programa::minecraft::TEXTO_CORTADA), 0},
      {"cortada depois de uma",
       [&] {
         c.ctx->gravar_config([&](json& cfg) { cfg["kits"]["comandos"] = dois; });
         resposta_da_give = [](int i) { return std::optional<std::string>(i == 0 ? "OK" : "CORTADA a conexão caiu"); };
       },
       "cortada", std::string(programa::minecraft::TEXTO_CORTADA), 1},
      {"cortada e depois recusada",
       [&] {
         c.ctx->gravar_config([&](json& cfg) { cfg["kits"]["comandos"] = dois; });
         resposta_da_give = [](int i) { return std::optional<std::string>(i == 0 ? "CORTADA" : "No player was found"); };
       },
       "cortada", std::string(programa::minecraft::TEXTO_CORTADA) + "; outro comando do kit não saiu: o jogo recusou: No player was found", 0},
      // The game's time ran out while it had the line: it may have given the item, for that reason.
      {"o jogo demorou", [&] { resposta = "TEMPO"; }, "cortada", "o jogo demorou demais para responder", 0},
  };
  long long n = 0;
  for (const auto& caso : casos) {
    resposta = "OK";
    falhar = false;
    resposta_da_give = nullptr;
    gives = 0;
    caso.preparar();
    // The route runs on the loop, as the panel's module routes do, and starts the give there.
    json r;
    nucleo::rodar_ate(laco, [](mk::Modulo* mod, json* r) -> nucleo::awaitable<void> {
      *r = *mod->api_post("dar", json::object());
      co_return;
    }(m.get(), &r));
    EXPECT_EQ(r, (json{{"ok", true}, {"dar", ++n}})) << caso.nome;
    laco.rodar_ate([&] {
      const json d = (*m->estado())["dar"];
      return d["n"] == n && d["estado"] != "rodando";
    });
    EXPECT_EQ((*m->estado())["dar"], (json{{"n", n}, {"estado", caso.estado}, {"enviados", caso.enviados}, {"erro", caso.erro}}))
        << caso.nome;
  }
}

// A give the game refused handed out nothing: the window stays open and the next attempt gives
// the kit; a cut or late reply may have given it, and closes the window as a delivery.
TEST_F(KitsModulo, RecusaDoJogoNaoFechaAJanela) {
  const std::pair<const char*, bool> casos[] = {
      {"SEM_JOGADOR", false}, {"ERRO o pacote Vantiro não respondeu", false}, {"CORTADA a conexão caiu", true}, {"TEMPO", true}};
  long long entregas = 0;
  vida = "Streamer01 has the following entity data: 20.0f";
  for (const auto& [recusa, entregou] : casos) {
    SCOPED_TRACE(recusa);
    passo();
    ++entradas;
    resposta = recusa;
    passo();
    EXPECT_EQ(dadas(tirar()), 1);
    EXPECT_EQ(m->entregas(), entregou ? ++entregas : entregas);
    EXPECT_EQ(m->janela_aberta(), !entregou);
    if (entregou) continue;
    EXPECT_NE(m->ultimo_erro().find("o jogo recusou"), std::string::npos) << m->ultimo_erro();
    resposta = "OK";
    relogio->avancar(1.5);
    passo();
    EXPECT_EQ(dadas(tirar()), 1);
    EXPECT_EQ(m->entregas(), ++entregas);
    EXPECT_FALSE(m->janela_aberta());
  }
}

// The console's "kit" line comes with the game's answer: a refused kit never reads as given.
TEST_F(KitsModulo, ConsoleDizComoODarAgoraFoi) {
  const json vazio{{"ligado", true}, {"itens", json::array()}};
  const struct {
    const char* resposta;
    bool esvaziar;
    std::string linha;
  } casos[] = {
      {"OK", false, "Kit do modo comandos entregue agora (só o que estava faltando). Para ligar/desligar o automático: kit sim | kit nao"},
      {"SEM_MUNDO", false, "Kit do modo comandos NÃO saiu: o jogo recusou: não há mundo aberto no jogo."},
      {"CORTADA", false, "Kit do modo comandos: pode ter saído: " + std::string(programa::minecraft::TEXTO_CORTADA) + "."},
      {"OK", true, "Kit do modo comandos: nada para dar (o kit está vazio ou com tudo desligado)."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.linha);
    resposta = caso.resposta;
    if (caso.esvaziar) c.ctx->gravar_config([&](json& cfg) { cfg["kits"]["comandos"] = vazio; });
    const std::size_t antes = c.console_().size();
    nucleo::rodar_ate(laco, [](mk::Modulo* mod) -> nucleo::awaitable<void> {
      EXPECT_TRUE(mod->comando("kit", {}));
      co_return;
    }(m.get()));
    laco.rodar_ate([&] { return c.console_().size() > antes; });
    EXPECT_EQ(c.console_().back(), caso.linha);
  }
}

TEST_F(KitsModulo, KitDesligadoAindaDaAgoraEConsoleLigaDesliga) {
  EXPECT_TRUE(m->comando("kit", {"NÃO"}));
  EXPECT_EQ(c.cfg()["kits"]["comandos"]["ligado"], false);
  EXPECT_EQ(c.console_().back(), "Kit do modo comandos ao renascer / entrar no mundo: NÃO");
  EXPECT_EQ(nucleo::rodar_ate(laco, m->dar_agora()), 1);  // off for the automatic kit only
  EXPECT_EQ(dadas(tirar()), 1);
  EXPECT_TRUE(m->comando("kit", {"sim"}));
  EXPECT_EQ(c.cfg()["kits"]["comandos"]["ligado"], true);
  EXPECT_FALSE(m->comando("kits", {}));
}

// The panel state's version moves with every writer of what the state shows (a delivery on
// respawn, a channel error, the console, the panel's save, the mode in the settings) and with nothing else:
// the snapshot skips the state while the version stands.
TEST_F(KitsModulo, VersaoDoEstadoSegueCadaMudanca) {
  teste::conferir_versoes(*m, {
      {"nada", [] {}, false, true},
      {"uma entrega ao renascer", [&] {
         passo();
         mortes = 1;
         vida = "Streamer01 has the following entity data: 0.0f";
         passo();
         relogio->avancar(1.5);
         vida = "Streamer01 has the following entity data: 20.0f";
         passo();
         EXPECT_EQ(m->entregas(), 1);
       }, true, false},
      {"um erro do canal", [&] { falhar = true; EXPECT_EQ(nucleo::rodar_ate(laco, m->dar_agora()), 0); }, true, false},
      // Each give now is told apart in the state (the card waits for its own), the same error or not.
      {"o mesmo erro de novo", [&] { EXPECT_EQ(nucleo::rodar_ate(laco, m->dar_agora()), 0); }, true, false},
      {"o console desliga o kit", [&] { EXPECT_TRUE(m->comando("kit", {"NÃO"})); }, true, false},
      {"o painel salva um kit", [&] {
         EXPECT_EQ((*m->api_post("salvar", {{"modo", "drops"}, {"kit", {{"ligado", true}, {"itens", json::array({{{"id", "apple"}, {"qtd", 2}}})}}}}))["ok"], true);
       }, true, false},
      {"o modo muda nas configurações", [&] { c.ctx->gravar_config([](json& cfg) { cfg["modo_chat"] = "drops"; }); }, true, false},
      {"outra configuração muda", [&] { c.ctx->gravar_config([](json& cfg) { cfg["outra"] = 1; }); }, false, false},
  });
}

TEST_F(KitsModulo, RotasSalvarPadraoItens) {
  const json antes = *m->estado();
  json r = *m->api_post("salvar", {{"modo", "Drops"}, {"kit", {{"ligado", false}, {"itens", json::array({{{"id", "minecraft:Diamond_Sword"}, {"qtd", "3.9"}}})}}}});
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(r["kit"]["itens"][0]["id"], "diamond_sword");
  EXPECT_EQ(c.cfg()["kits"]["drops"], r["kit"]);
  // The panel's state shows the saved kit at once, with its item's names.
  const json salvo = *m->estado();
  EXPECT_NE(salvo["kits"]["drops"], antes["kits"]["drops"]);
  EXPECT_EQ(salvo["kits"]["drops"], r["kit"]);
  EXPECT_TRUE(salvo["nomes"].contains("diamond_sword"));
  EXPECT_EQ(*m->api_post("salvar", {{"modo", " drops"}}), (json{{"ok", false}, {"erro", "Modo inválido."}}));
  EXPECT_EQ((*m->api_post("salvar", {{"modo", "aleatorio"}}))["kit"], (json{{"ligado", true}, {"itens", json::array()}}));
  json p = *m->api_post("padrao", {{"modo", "drops"}});
  EXPECT_EQ(p["ok"], true);
  EXPECT_FALSE(c.cfg()["kits"].contains("drops"));
  EXPECT_FALSE(m->api_post("outra", json::object()));

  json it = *m->api("itens", {{"q", {"diamond_sword"}}});
  bool achou = false;
  for (const auto& i : it["itens"]) achou |= i["id"] == "diamond_sword";
  EXPECT_TRUE(achou);
  json todos = *m->api("itens", {{"pagina", {"-3"}}});
  EXPECT_EQ(todos["itens"].size(), 60u);
  EXPECT_GT(todos["total"].get<long long>(), 60);
  EXPECT_EQ(*m->api("itens", {{"pagina", {"abc"}}}), todos);
  EXPECT_TRUE((*m->api("itens", {{"pagina", {"5000"}}}))["itens"].empty());
  json e = *m->api("estado", {});
  EXPECT_EQ(e["modo"], "comandos");
  EXPECT_TRUE(e["nomes"].contains("bread"));
  EXPECT_FALSE(m->api("nada", {}));
}

}  // namespace
