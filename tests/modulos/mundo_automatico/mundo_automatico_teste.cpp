// The automatic world entry on virtual time: the game-process services are fakes, the blocking calls
// run on the loop, and the clock moves only when the test says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_contexto.hpp"
#include "modulos/mundo_automatico/mundo_automatico.hpp"
#include "nucleo/apoio_laco.hpp"

namespace {

using json = nlohmann::ordered_json;
using V = std::vector<std::string>;
namespace ma = modulos::mundo_automatico;
namespace mp = programa::minecraft_processo;

const std::string TOKEN = "tok-SEGREDO-123";

struct Lancado : plataforma::ProcessoLancado {
  std::optional<int> c;
  long pid() const override { return 99; }
  std::optional<int> codigo() override { return c; }
};

struct MundoAutomaticoModulo : ::testing::Test {
  teste::LacoManual l;
  teste::ContextoTeste c{json::object()};
  std::vector<mp::Cliente> clientes;
  std::optional<std::set<long>> pids;
  double fecha_em = 0;  // the game exits this many seconds after the close request; <0: never
  double pedido_em = -1;
  int fechar_chamadas = 0, listagens = 0;
  bool janela_achada = true;  // the close request finds the game's window
  std::vector<std::pair<mp::Args, std::optional<std::filesystem::path>>> lancados;
  std::optional<int> codigo_saida;
  std::unique_ptr<ma::Modulo> m;

  const mp::Args ARGS = {"C:/java/javaw.exe", "-Xmx4G", "net.minecraft.client.main.Main", "--gameDir",
                         "C:/jogo", "--accessToken", TOKEN, "--quickPlaySingleplayer", "Velho"};

  void SetUp() override {
    ma::Processos p;
    p.em_linha = true;
    p.listar = [this] {
      ++listagens;
      return clientes;
    };
    p.pids_java = [this] { return pids; };
    p.fechar = [this](long) {
      ++fechar_chamadas;
      pedido_em = l.relogio->monotonico();
      return janela_achada;
    };
    p.aberto = [this](long) { return fecha_em < 0 || l.relogio->monotonico() - pedido_em < fecha_em; };
    p.lancar = [this](const mp::Args& a, const std::optional<std::filesystem::path>& pasta) {
      lancados.emplace_back(a, pasta);
      auto r = std::make_shared<Lancado>();
      r->c = codigo_saida;
      return r;
    };
    m = std::make_unique<ma::Modulo>(*c.ctx, p);
  }
  void entrar(const std::string& nome, double segundos) {
    l.iniciar([this, nome] { return m->entrar(nome); });
    l.avancar(segundos, 1.0);
  }
  // Nothing the module wrote anywhere holds the access token.
  void sem_token() {
    for (const auto& t : c.console_()) EXPECT_EQ(t.find(TOKEN), std::string::npos) << t;
    for (const auto& d : c.linhas()) EXPECT_EQ(d.msg.find(TOKEN), std::string::npos) << d.msg;
  }
};

TEST_F(MundoAutomaticoModulo, ComandoSemNomeENomeInvalido) {
  EXPECT_TRUE(m->comando("entrarmundo", {}));
  EXPECT_EQ(c.console_(), V{"Use:  entrarmundo <nome do mundo>   (ou crie um mundo pelo painel)"});
  c.limpar();
  entrar("Mundo:1", 1);
  entrar("Mundo ", 1);
  EXPECT_EQ(c.console_(), (V{"Não vou abrir o mundo 'Mundo:1': o nome tem caracteres que o Windows não aceita.",
                             "Não vou abrir o mundo 'Mundo ': o nome tem caracteres que o Windows não aceita."}));
  EXPECT_EQ(listagens, 0);
  EXPECT_EQ(m->ajuda, V{"  entrarmundo [nome]              fecha o Minecraft com segurança e abre direto no mundo "
                        "(padrão: o último criado)"});
}

TEST_F(MundoAutomaticoModulo, SemJogoDaAsInstrucoes) {
  entrar("Brovanel #3", 1);
  EXPECT_EQ(c.console_(), V{"Mundo 'Brovanel #3' criado. Não achei o Minecraft aberto: abra o jogo e escolha "
                            "'Brovanel #3' em Um jogador (na próxima vez, com o jogo aberto, eu abro o mundo sozinho)."});
  EXPECT_TRUE(lancados.empty());
  EXPECT_FALSE(m->ocupado());
}

TEST_F(MundoAutomaticoModulo, FechaEm130sLembraUmaVezERelanca) {
  clientes = {{4242, ARGS}};
  fecha_em = 130;
  entrar("Brovanel #1", 200);
  EXPECT_EQ(fechar_chamadas, 1);
  ASSERT_EQ(lancados.size(), 1u);
  const mp::Args esperado = {"C:/java/javaw.exe", "-Xmx4G", "net.minecraft.client.main.Main", "--gameDir", "C:/jogo",
                             "--accessToken", TOKEN, "--quickPlaySingleplayer", "Brovanel #1"};
  EXPECT_EQ(lancados[0].first, esperado);
  EXPECT_EQ(lancados[0].second, std::filesystem::path("C:/jogo"));
  const V console = c.console_();
  EXPECT_EQ(std::count_if(console.begin(), console.end(),
                          [](const std::string& s) { return s.rfind("O Minecraft ainda não fechou", 0) == 0; }),
            1);
  EXPECT_EQ(console.back(), "Minecraft abrindo direto no mundo 'Brovanel #1'. Pode demorar um pouco; o programa reconecta sozinho.");
  EXPECT_EQ(c.textos("MUNDO"), V{"Minecraft relançado no mundo Brovanel #1 (Quick Play)"});
  EXPECT_FALSE(m->ocupado());
  sem_token();
}

// The window cannot be asked to close: said at once, then the streamer's own close is waited for.
TEST_F(MundoAutomaticoModulo, SemJanelaParaPedirAvisaNaHora) {
  clientes = {{4242, ARGS}};
  janela_achada = false;
  fecha_em = 40;  // the streamer closes it
  entrar("Brovanel #4", 1);
  const std::string aviso = "Não consegui pedir para o Minecraft fechar (não achei a janela dele). Feche-o você mesmo "
                            "(X da janela); assim que ele fechar eu abro o mundo.";
  EXPECT_EQ(c.console_().back(), aviso);
  l.avancar(60, 1.0);
  ASSERT_EQ(lancados.size(), 1u);
  const V console = c.console_();
  EXPECT_EQ(std::count(console.begin(), console.end(), aviso), 1);
  EXPECT_EQ(std::count_if(console.begin(), console.end(),
                          [](const std::string& s) { return s.rfind("O Minecraft ainda não fechou", 0) == 0; }),
            0);
  EXPECT_FALSE(m->ocupado());
}

TEST_F(MundoAutomaticoModulo, NuncaFechaDesisteEm720sSemMatar) {
  clientes = {{4242, ARGS}};
  fecha_em = -1;
  entrar("Brovanel #2", 700);
  EXPECT_TRUE(m->ocupado());
  // A second entry while the first waits: ignored without a word.
  const auto antes = c.console_().size();
  entrar("Outro", 1);
  EXPECT_EQ(c.console_().size(), antes);
  l.avancar(30, 1.0);
  EXPECT_FALSE(m->ocupado());
  EXPECT_TRUE(lancados.empty());
  EXPECT_EQ(fechar_chamadas, 1);
  EXPECT_EQ(c.console_().back(), "Mundo 'Brovanel #2' criado. Não consegui fechar o Minecraft sozinho: feche-o (X da "
                                 "janela) e abra o mundo 'Brovanel #2' em Um jogador.");
  auto d = c.linhas("MUNDO");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg, "o Minecraft não fechou; abertura automática do mundo cancelada (nada foi forçado)");
  EXPECT_TRUE(d[0].problema);
  sem_token();
}

TEST_F(MundoAutomaticoModulo, JogoFechadoHaPoucoAbreSemFechar) {
  clientes = {{7, ARGS}};
  pids = std::set<long>{7};
  l.iniciar([this] { return m->_ciclo_vigia(); });
  EXPECT_TRUE(m->lembra_comando());
  clientes.clear();
  l.relogio->avancar(11 * 3600);
  entrar("Brovanel #4", 10);
  ASSERT_EQ(lancados.size(), 1u);
  EXPECT_EQ(fechar_chamadas, 0);
  EXPECT_EQ(c.console_().front(), "Mundo 'Brovanel #4' criado. O Minecraft estava fechado: vou abrir direto no mundo.");
  // Twelve hours since it was last seen: too old to start again.
  l.relogio->avancar(3600);
  c.limpar();
  entrar("Brovanel #5", 10);
  EXPECT_EQ(lancados.size(), 1u);
  EXPECT_NE(c.console_().front().find("Não achei o Minecraft aberto"), std::string::npos);
  sem_token();
}

// The twelve hours follow time as it passes: the computer's clock set forward an hour does not
// forget a command seen 11.5 h ago, nor set back an hour keep one seen 12.5 h ago.
TEST_F(MundoAutomaticoModulo, IdadeDoComandoAtravessaUmAcertoDoRelogio) {
  struct Caso {
    double relogio, horas;
    bool abre;
  };
  for (const Caso k : {Caso{3600.0, 11.5, true}, Caso{-3600.0, 12.5, false}}) {
    SCOPED_TRACE(k.relogio);
    lancados.clear();
    c.limpar();
    clientes = {{7, ARGS}};
    pids = std::set<long>{7};
    l.iniciar([this] { return m->_ciclo_vigia(); });
    clientes.clear();
    l.relogio->avancar(k.horas * 3600);
    l.relogio->acertar_parede(k.relogio);
    entrar("Brovanel de novo", 10);
    EXPECT_EQ(lancados.size(), k.abre ? 1u : 0u);
    ASSERT_FALSE(c.console_().empty());
    EXPECT_EQ(c.console_().front().find("O Minecraft estava fechado") != std::string::npos, k.abre)
        << c.console_().front();
  }
  sem_token();
}

TEST_F(MundoAutomaticoModulo, RelancadoFechaNaHora) {
  clientes = {{7, ARGS}};
  codigo_saida = 1;
  entrar("Brovanel #6", 20);
  EXPECT_EQ(c.console_().back(),
            "Mundo 'Brovanel #6' criado, mas o Minecraft não abriu sozinho. Abra o jogo e escolha 'Brovanel #6' em Um jogador.");
  EXPECT_EQ(c.textos("MUNDO"), V{"o Minecraft relançado fechou na hora (código 1)"});
}

TEST_F(MundoAutomaticoModulo, MundoCriadoEOpcaoDesligada) {
  c.store.alterar([](json& cfg) { cfg["mundo_entrar_automatico"] = false; });
  l.no_laco([this] { c.ctx->emitir("mundo_criado", {{"nome", "Brovanel #7"}, {"pasta", "/x"}}); });
  EXPECT_EQ(m->ultimo_mundo(), "Brovanel #7");
  EXPECT_TRUE(c.console_().empty());
  // The watcher does no probing while the option is off.
  l.iniciar([this] { return m->_ciclo_vigia(); });
  EXPECT_EQ(listagens, 0);
  // The console word still works, with the last world as its default.
  l.no_laco([this] { m->comando("entrarmundo", {}); });
  l.avancar(1, 1.0);
  EXPECT_NE(c.console_().back().find("'Brovanel #7'"), std::string::npos);
}

TEST_F(MundoAutomaticoModulo, VigiaSoListaComProcessoNovo) {
  pids = std::set<long>{1, 2};
  auto ciclo = [this] { l.iniciar([this] { return m->_ciclo_vigia(); }); };
  ciclo();
  EXPECT_EQ(listagens, 1);
  ciclo();  // the same ids: no listing
  EXPECT_EQ(listagens, 1);
  pids = std::set<long>{};
  ciclo();  // none runs: forgets what it examined
  EXPECT_EQ(listagens, 1);
  pids = std::set<long>{1};
  ciclo();  // id 1 again, maybe reused: examined again
  EXPECT_EQ(listagens, 2);
  pids.reset();
  ciclo();  // no snapshot: a listing every cycle
  ciclo();
  EXPECT_EQ(listagens, 4);
}

}  // namespace
