// The module against the fake Streamer.bot on 127.0.0.1, on the real clock: the connection test
// (normal and quiet logging, the port search) and real sends through both routes.
#include <gtest/gtest.h>

#include <memory>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/streamerbot/streamerbot.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/streamerbot_falso.hpp"

namespace {

namespace sbm = modulos::streamerbot;
namespace sb = programa::streamerbot;
using json = nlohmann::ordered_json;

// The flag goes up after the awaited test returns, so whoever spins the loop on *fim sees a
// finished m->teste. The arguments are raw pointers kept in the coroutine's frame, so what they
// point to must outlive the run.
nucleo::awaitable<void> testar(sbm::Modulo* m, bool silencioso, bool procurar, bool* fim) {
  co_await m->_testar(silencioso, procurar);
  *fim = true;
}

// Host, port, password, action and usar_bot are read from the module when the coroutine runs, so a
// change to the vault or the settings between two sends counts for the second. plat comes by value
// because the frame needs its own copy across the suspension.
nucleo::awaitable<void> mandar(sbm::Modulo* m, std::string plat, std::pair<sb::Resultado, std::string>* r, bool* fim) {
  *r = co_await m->_mandar(m->host(), m->porta(), m->_senha(), m->acao(), m->usar_bot(), plat, "oi do teste");
  *fim = true;
}

// A port of this PC where nothing listens (a fake's, after it stopped).
int porta_fechada() {
  pares::StreamerbotFalso f;
  const int p = f.porta();
  f.parar();
  return p;
}

// Declaration order matters here. t is built from falso.porta() and pasta.caminho(), so both come
// before it; m comes last and is destroyed first, while the context, the loop and the vault that
// its callbacks use still exist.
struct Conexao : ::testing::Test {
  apoio::PastaTemporaria pasta;
  pares::StreamerbotFalso falso;
  teste::ContextoTeste t{json{{"streamerbot", {{"porta", falso.porta()}}}}, pasta.caminho()};
  nucleo::Laco laco;
  json cofre = json::object();
  std::vector<int> procuradas;
  std::unique_ptr<sbm::Modulo> m;

  void SetUp() override {
    // Starts from the real network and swaps just the vault and the search, so the connection
    // tests and sends below go over a real socket to falso.
    sbm::Rede r = sbm::rede_real();
    r.cofre_ler = [this] { return cofre; };
    r.cofre_gravar = [this](const json& d) { cofre = d; };
    // The real search, over the fake's port only: no test may probe the usual ports of this PC.
    r.procurar = [this](int preferida, std::string host) {
      // Records the preferred port of each search, which lets a test prove both that a search ran
      // and that none did.
      procuradas.push_back(preferida);
      return sb::procurar(json::array({falso.porta()}), json(preferida), host, 2.0);
    };
    m = std::make_unique<sbm::Modulo>(*t.ctx, std::move(r));
  }
  void rodar_teste(bool silencioso, bool procurar = false) {
    bool fim = false;
    // fim is a local captured by reference: the wait on the next line keeps this stack frame alive
    // until the coroutine has written to it.
    laco.postar([&] { nucleo::spawn(testar(m.get(), silencioso, procurar, &fim)); });
    laco.rodar_ate([&] { return fim; });
  }
  std::pair<sb::Resultado, std::string> mandar_para(const std::string& plat) {
    std::pair<sb::Resultado, std::string> r;
    bool fim = false;
    laco.postar([&] { nucleo::spawn(mandar(m.get(), plat, &r, &fim)); });
    laco.rodar_ate([&] { return fim; });
    return r;
  }
  std::vector<std::string> linhas_sb() {
    std::vector<std::string> r;
    // Keeps the lines with the module's prefix but drops the count of scheduled messages, which
    // would upset the exact line counts checked below.
    for (const auto& l : t.console_())
      if (l.rfind("Streamer.bot: ", 0) == 0 && l.find("mensagem(ns) programada(s)") == std::string::npos) r.push_back(l);
    return r;
  }
};

TEST_F(Conexao, TesteNormalEQuietoComSenhaContasEAcao) {
  auto r = falso.roteiro();
  r.senha = "segredo";
  // Two of the three names differ just in case and are counted as the same action, hence the "2
  // ações" warning in the expected text; "Outra" is not counted.
  r.acoes = json::array({{{"name", "Mensagem do painel"}}, {{"name", "mensagem do PAINEL"}}, {{"name", "Outra"}}});
  falso.roteiro(r);
  cofre = {{"streamerbot_senha", "segredo"}};
  laco.postar([&] {
    m->api_post("salvar", {{"msg", {{"nome", "A"}, {"linhas", {"oi"}}, {"plataformas", {"youtube", "twitch", "tiktok"}}}}});
  });
  // Runs the posted save now, because the YouTube warning depends on a stored message that uses
  // that platform.
  laco.rodar_pendentes();
  // A deadline far beyond the clock: the entry can go away by being cleared, not by expiring
  // during the test.
  m->_pular_direto_ate["twitch"] = 1e12;

  rodar_teste(false);
  const std::string texto =
      "Conectado ao Streamer.bot 0.2.5. A ação 'Mensagem do painel' existe: está tudo pronto. Contas ligadas no "
      "Streamer.bot: Twitch. Atenção: YouTube está em mensagens suas, mas não vi essa conta ligada (Platforms, no "
      "Streamer.bot). Atenção: há 2 ações chamadas 'Mensagem do painel'; apague as repetidas no Streamer.bot.";
  EXPECT_EQ(m->teste["estado"], "aviso");
  EXPECT_EQ(m->teste["texto"], texto);
  EXPECT_EQ(m->teste["autenticacao"], true);
  EXPECT_EQ(m->teste["porta"], falso.porta());
  EXPECT_EQ(m->teste["porta_achada"], nullptr);
  EXPECT_EQ(m->teste["contas"], json::array({"twitch"}));
  EXPECT_TRUE(m->_pular_direto_ate.empty()) << "a normal test clears the skips";
  EXPECT_EQ(linhas_sb(), std::vector<std::string>{"Streamer.bot: " + texto});
  EXPECT_TRUE(falso.pedidos("DoAction").empty() && falso.pedidos("SendMessage").empty()) << "nothing sent";

  // Quiet and still connected: renewed, not logged; the skips stay.
  m->_pular_direto_ate["kick"] = 1e12;
  // Copied before the next test overwrites m->teste. The comparison accepts an equal time, since
  // two quick tests may read the same clock value.
  const double antes = m->teste["quando"];
  rodar_teste(true);
  EXPECT_GE(m->teste["quando"].get<double>(), antes);
  EXPECT_EQ(linhas_sb().size(), 1u);
  EXPECT_EQ(m->_pular_direto_ate.count("kick"), 1u);

  // Quiet and lost: logged once; quiet and still lost: not again.
  falso.parar();
  rodar_teste(true);
  EXPECT_EQ(m->teste["estado"], "erro");
  EXPECT_EQ(m->teste["codigo"], "offline");
  ASSERT_EQ(linhas_sb().size(), 2u);
  // rfind with position 0 is a prefix check; the reason after the prefix is left open.
  EXPECT_EQ(linhas_sb()[1].rfind("Streamer.bot: teste de conexão falhou: ", 0), 0u);
  rodar_teste(true);
  EXPECT_EQ(linhas_sb().size(), 2u);
  EXPECT_TRUE(procuradas.empty()) << "no search without procurar";
}

TEST_F(Conexao, ProcuraAchaOutraPortaEGuarda) {
  const int fechada = porta_fechada();
  // The module already exists at this point. The new port still takes effect because it is read
  // from the settings at each test.
  t.store.alterar([&](json& c) { c["streamerbot"] = {{"porta", fechada}}; });
  rodar_teste(false, false);
  EXPECT_EQ(m->teste["codigo"], "offline");
  EXPECT_TRUE(procuradas.empty());

  rodar_teste(false, true);
  // The search receives the port that failed as the preferred one, and it ran once: the earlier
  // test with procurar off added nothing.
  EXPECT_EQ(procuradas, std::vector<int>{fechada});
  EXPECT_EQ(t.cfg()["streamerbot"]["porta"], falso.porta());
  EXPECT_EQ(m->teste["estado"], "aviso") << "connected; the fake lists no action";
  EXPECT_EQ(m->teste["porta"], falso.porta());
  EXPECT_EQ(m->teste["porta_achada"], falso.porta());
  // Kept in a local because linhas_sb() returns a new vector at each call, and std::find needs
  // both iterators from the same one.
  const auto l = linhas_sb();
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "Streamer.bot: achei o Streamer.bot na porta " + std::to_string(falso.porta()) + " e já ajustei."),
            l.end());
  // The next test starts from the saved port and finds nothing new.
  rodar_teste(false, true);
  EXPECT_EQ(m->teste["porta_achada"], nullptr);
}

TEST_F(Conexao, EnviosDeVerdadePelasDuasRotas) {
  auto r = falso.roteiro();
  r.senha = "segredo";
  falso.roteiro(r);
  cofre = {{"streamerbot_senha", "segredo"}};
  auto tk = mandar_para("tiktok");
  EXPECT_TRUE(tk.first.ok) << tk.first.erro;
  EXPECT_EQ(tk.second, "ação");
  auto tw = mandar_para("twitch");
  EXPECT_TRUE(tw.first.ok) << tw.first.erro;
  EXPECT_EQ(tw.second, "direto");
  // One DoAction after two sends: Twitch went direct and was not sent a second time through the
  // action.
  ASSERT_EQ(falso.pedidos("DoAction").size(), 1u);
  const json acao = falso.pedidos("DoAction")[0].corpo;
  EXPECT_EQ(acao["action"], (json{{"name", "Mensagem do painel"}}));
  EXPECT_EQ(acao["args"], (json{{"message", "oi do teste"}, {"plataforma", "tiktok"}, {"usarBot", true}}));
  ASSERT_EQ(falso.pedidos("SendMessage").size(), 1u);
  EXPECT_EQ(falso.pedidos("SendMessage")[0].corpo["platform"], "twitch");

  // Without a password on the WebSocket the direct send is refused and the action delivers.
  r.senha.clear();
  falso.roteiro(r);
  cofre = json::object();
  auto yt = mandar_para("youtube");
  EXPECT_TRUE(yt.first.ok) << yt.first.erro;
  EXPECT_EQ(yt.second, "ação");
  // The refusal leaves a skip for YouTube, so its next sends can go straight to the action.
  EXPECT_EQ(m->_pular_direto_ate.count("youtube"), 1u);
}

}  // namespace
