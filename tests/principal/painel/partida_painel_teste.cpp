// The panel's side of the run: the command runner over a real loop, the PC panel start and the
// minimal snapshot.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

#include "apoio/espera.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_cmd.hpp"
#include "principal/painel/partida_painel.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"

namespace principal {
// The runner's answer in a failure message.
inline void PrintTo(const ResultadoComando& r, std::ostream* os) {
  *os << "{ok " << r.ok << ", erro \"" << r.erro << "\", rodando " << r.rodando << ", linhas:";
  for (const auto& l : r.linhas) *os << " \"" << l << "\"";
  *os << "}";
}
}  // namespace principal

namespace {

using namespace teste;
using namespace std::chrono_literals;

// A loop on its own thread, recorded for no_loop, on the system clock (its waits must run out).
struct LacoVivoPainel {
  nucleo::Laco laco;
  std::thread t;
  LacoVivoPainel() {
    nucleo::registrar_laco(&laco);
    t = std::thread([this] { laco.rodar(); });
  }
  ~LacoVivoPainel() {
    laco.parar();
    t.join();
    nucleo::registrar_laco(nullptr);
  }
};

class PartidaPainel : public PainelTeste {
 protected:
  void TearDown() override {
    principal::PN.state = nullptr;
    principal::PN.loop = nullptr;
    principal::PN.url.store(std::make_shared<const std::string>());
    PainelTeste::TearDown();
  }
};

TEST_F(PartidaPainel, ExecutorDeComandosDoPainel) {
  troca_.reset();  // the system clock: the runner's wait must really run out
  using R = principal::ResultadoComando;
  std::vector<std::string> rodados;
  auto rodar = [&](const std::string& t) {
    if (t == "falha") throw std::runtime_error("quebrou");
    if (t == "lento") std::this_thread::sleep_for(400ms);
    rodados.push_back(t);
    return true;
  };
  // Before the panel start: nothing posted, nothing written.
  EXPECT_EQ(principal::painel_executar_linha("status", rodar), (R{false, "programa ainda iniciando", {}, false}));
  EXPECT_TRUE(principal::PN.console.copia().empty());
  LacoVivoPainel lv;
  principal::State* falso = reinterpret_cast<principal::State*>(&lv);  // only its presence is read
  principal::PN.state = falso;
  principal::PN.loop = &lv.laco;
  EXPECT_EQ(principal::painel_executar_linha("livepix segredo abc123", rodar), (R{true, "", {}, false}));
  auto console = principal::PN.console.copia();
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].second, "› livepix segredo ***");
  EXPECT_EQ(principal::painel_executar_linha("falha", rodar), (R{false, "quebrou", {}, false}));
  EXPECT_EQ(principal::painel_executar_linha("lento", rodar, 0.1), (R{false, "demorou demais para responder", {}, false}));
  // The slow one still runs to its end.
  apoio::ate_que([&] { return rodados.size() >= 2; });
  EXPECT_EQ(rodados, (std::vector<std::string>{"livepix segredo abc123", "lento"}));
  std::string d = corpo();
  EXPECT_NE(d.find("COMANDO     pelo painel: livepix segredo ***"), std::string::npos) << d;
  EXPECT_NE(d.find("erro de programa em comando do painel 'falha'"), std::string::npos);
  EXPECT_NE(d.find("!! PAINEL      o comando 'lento' pedido pelo painel não terminou em 8 s"), std::string::npos);
}

// A command that fails: the answer and the problem line (which the panel's board shows) give the
// reason in Portuguese; the failure's type and the library's words stay in a diary-only entry.
TEST_F(PartidaPainel, FalhaDoComandoDizOMotivoEODiarioGuardaOTipo) {
  troca_.reset();
  using R = principal::ResultadoComando;
  struct Caso {
    std::string linha;
    std::function<void()> lancar;
    std::string motivo;
    std::string completa;  // type and what(), as only the diary keeps them
  };
  const std::vector<Caso> casos = {
      {"texto", [] { throw std::runtime_error("sem pasta"); }, "sem pasta", "runtime_error: sem pasta"},
      {"disco", [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"); },
       "o disco está cheio", "system_error: write: " + std::make_error_code(std::errc::no_space_on_device).message()},
      {"memoria", [] { throw std::bad_alloc(); }, "faltou memória", "bad_alloc: std::bad_alloc"},
      {"json", [] { const nlohmann::json j = nlohmann::json::parse("{"); }, "dados ilegíveis", "parse_error: [json.exception.parse_error"},
  };
  LacoVivoPainel lv;
  principal::PN.state = reinterpret_cast<principal::State*>(&lv);
  principal::PN.loop = &lv.laco;
  for (const auto& c : casos) {
    auto rodar = [&](const std::string&) -> bool {
      c.lancar();
      return true;
    };
    EXPECT_EQ(principal::painel_executar_linha(c.linha, rodar), (R{false, c.motivo, {}, false})) << c.linha;
    const std::string d = corpo();
    const std::string antes = "o comando '" + c.linha + "' pedido pelo painel falhou: ";
    EXPECT_NE(d.find("!! PAINEL      " + antes + c.motivo + "\n"), std::string::npos) << d;
    EXPECT_EQ(d.find("!! PAINEL      " + antes + c.completa), std::string::npos) << d;
    EXPECT_NE(d.find("   PAINEL      " + antes + c.completa), std::string::npos) << d;
  }
}

// The answer carries what the line printed, its tasks' lines included, and fails when no command
// took it or when it (or a task of it) wrote a problem entry; tasks past the wait are told apart.
TEST_F(PartidaPainel, ExecutorDevolveAsLinhasEAFalhaDoComando) {
  troca_.reset();
  using R = principal::ResultadoComando;
  LacoVivoPainel lv;
  principal::PN.state = reinterpret_cast<principal::State*>(&lv);
  principal::PN.loop = &lv.laco;
  // How many of the tasks' lines have been written (each once its line and problem are out).
  std::atomic<int> terminou_bem{0}, tarde_demais{0};
  auto tarefa = [](double espera, std::string linha, bool problema,
                   std::atomic<int>* escritas) -> nucleo::awaitable<void> {
    co_await nucleo::dormir(espera);
    principal::log(linha);
    if (problema) principal::diario("TESTE", "o pacote não ligou", true);
    if (escritas) ++*escritas;
  };
  auto rodar = [&](const std::string& t) {
    if (t == "xyz") {
      principal::log("Comando não entendido. Digite 'ajuda'.");
      return false;
    }
    principal::log("começando " + t);
    if (t == "tarefa ok") nucleo::spawn(tarefa(0.05, "terminou bem", false, &terminou_bem));
    if (t == "tarefa ruim") nucleo::spawn(tarefa(0.05, "NÃO FOI POSSÍVEL: sem pasta", true, nullptr));
    if (t == "tarefa longa") nucleo::spawn(tarefa(2.0, "tarde demais", false, &tarde_demais));
    if (t == "jogo fora") principal::log("Falhou: o jogo não respondeu");
    // A game command the game answered, slower than the streamer's slow mark: marked on the
    // board, and still no failure of the line that sent it.
    if (t == "jogo lento")
      principal::_diario_cmd(nlohmann::ordered_json{{"lento_comando_segundos", 0.5}}, "say oi", 2.0, "OK",
                             std::nullopt, false, false);
    if (t == "muitas")
      for (int i = 0; i < 100; ++i) principal::log("linha " + std::to_string(i));
    if (t == "marcar") {
      // A word whose job is a marked line in the diary: that line is its output, not a failure.
      principal::CapturaConsole::DeProposito proposito;
      principal::diario("MARCA", "VOCÊ MARCOU: aqui", true);
    }
    return true;
  };
  struct Caso {
    std::string linha;
    double espera;
    R esperado;
  };
  const std::vector<Caso> casos = {
      {"simples", 8.0, {true, "", {"começando simples"}, false}},
      {"xyz", 8.0, {false, "Comando não entendido. Digite 'ajuda'.", {"Comando não entendido. Digite 'ajuda'."}, false}},
      {"tarefa ok", 8.0, {true, "", {"começando tarefa ok", "terminou bem"}, false}},
      {"tarefa ruim", 8.0, {false, "o pacote não ligou", {"começando tarefa ruim", "NÃO FOI POSSÍVEL: sem pasta"}, false}},
      {"jogo fora", 8.0, {false, "Falhou: o jogo não respondeu", {"começando jogo fora", "Falhou: o jogo não respondeu"}, false}},
      {"tarefa longa", 0.3, {true, "", {"começando tarefa longa"}, true}},
      {"marcar", 8.0, {true, "", {"começando marcar"}, false}},
      {"jogo lento", 8.0, {true, "", {"começando jogo lento"}, false}},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::painel_executar_linha(c.linha, rodar, c.espera), c.esperado) << c.linha;
  // A long output keeps its first lines and its last ones (where an action tells its tally),
  // with the count of those left out between them: never a last line of "…" that reads as waiting.
  {
    std::vector<std::string> esperado{"começando muitas"};
    for (int i = 0; i < 44; ++i) esperado.push_back("linha " + std::to_string(i));
    esperado.push_back("(mais 41 linha(s) aqui: todas estão no console da aba Painel)");
    for (int i = 85; i < 100; ++i) esperado.push_back("linha " + std::to_string(i));
    EXPECT_EQ(principal::painel_executar_linha("muitas", rodar), (R{true, "", esperado, false}));
  }
  // Without waiting for the tasks (a hotkey): the line's own lines, and its tasks still running.
  EXPECT_EQ(principal::painel_executar_linha("tarefa ok", rodar, 8.0, false), (R{true, "", {"começando tarefa ok"}, true}));
  // Its task's line is out (the case above wrote the first one) before the next line runs.
  ASSERT_TRUE(apoio::ate_que([&] { return terminou_bem.load() >= 2; })) << terminou_bem.load();
  // A line written by another thread meanwhile is not the command's; nor are lines after the answer.
  std::atomic<bool> parar{false};
  std::thread outro([&] {
    while (!parar) {
      principal::log("linha de outro thread");
      std::this_thread::sleep_for(5ms);
    }
  });
  EXPECT_EQ(principal::painel_executar_linha("tarefa ok", rodar), (R{true, "", {"começando tarefa ok", "terminou bem"}, false}));
  parar = true;
  outro.join();
  // The long task's late line is out, well past its own answer: it reaches no later one.
  ASSERT_TRUE(apoio::ate_que([&] { return tarde_demais.load() >= 1; }));
  EXPECT_EQ(principal::painel_executar_linha("simples", rodar), (R{true, "", {"começando simples"}, false}));
}

// Other work on the same loop while a command's tasks are awaited (a gift's actions during a live)
// writes lines and problems of its own: the answer holds only the command's, its tasks' and their
// tasks' lines, and another's problem does not fail it.
TEST_F(PartidaPainel, ExecutorNaoMisturaOutroTrabalhoDoLaco) {
  troca_.reset();
  using R = principal::ResultadoComando;
  LacoVivoPainel lv;
  principal::PN.state = reinterpret_cast<principal::State*>(&lv);
  principal::PN.loop = &lv.laco;
  std::atomic<int> escritas_de_fora{0};
  auto presentes = [&]() -> nucleo::awaitable<void> {
    for (;;) {
      principal::log("presente de ana");
      if (escritas_de_fora.fetch_add(1) % 4 == 0) principal::diario("TESTE", "o presente falhou", true);
      // A plain handler of the loop, outside any task, writes too.
      nucleo::postar_no_loop([] { principal::log("verificação de fundo"); });
      co_await nucleo::dormir(0.005);
    }
  };
  auto depois = [](double espera, std::string linha) -> nucleo::awaitable<void> {
    co_await nucleo::dormir(espera);
    principal::log(linha);
  };
  auto rodar = [&](const std::string& t) {
    principal::log("começando " + t);
    if (t == "tarefa") nucleo::spawn(depois(0.1, "terminou bem"));
    if (t == "neta")
      nucleo::spawn([](decltype(depois) d) -> nucleo::awaitable<void> {
        co_await nucleo::dormir(0.05);
        principal::log("da filha");
        nucleo::Tarefa neta = nucleo::spawn(d(0.05, "da neta"));
        co_await neta.esperar();
      }(depois));
    return true;
  };
  nucleo::Tarefa fora = nucleo::no_loop([&] { return nucleo::spawn(presentes()); });
  struct Caso {
    std::string linha;
    R esperado;
  };
  const std::vector<Caso> casos = {
      {"simples", {true, "", {"começando simples"}, false}},
      {"tarefa", {true, "", {"começando tarefa", "terminou bem"}, false}},
      {"neta", {true, "", {"começando neta", "da filha", "da neta"}, false}},
  };
  for (const auto& c : casos) {
    const int antes = escritas_de_fora.load();
    EXPECT_EQ(principal::painel_executar_linha(c.linha, rodar), c.esperado) << c.linha;
    if (c.esperado.linhas.size() > 1) {  // the other work really wrote while the tasks were awaited
      EXPECT_GT(escritas_de_fora.load(), antes + 2) << c.linha;
    }
  }
  nucleo::no_loop([fora] { fora.cancelar(); });
  apoio::ate_que([&] { return nucleo::no_loop([fora] { return fora.terminou(); }); }, 5ms);
  EXPECT_TRUE(nucleo::no_loop([fora] { return fora.terminou(); }));
}

TEST_F(PartidaPainel, InicioDoPainelDoPc) {
  std::vector<std::string> linhas;
  auto log = [&](std::string_view t) { linhas.emplace_back(t); };
  for (const char* off : {" OFF ", "não", "desligado", "nao", "false"}) {
    auto r = principal::painel_iniciar(nullptr, nullptr, {{"painel_modo", off}}, produtores, dados, log);
    EXPECT_TRUE(r.desligado) << off;
    EXPECT_FALSE(r.servidor);
  }
  EXPECT_EQ(principal::PN.loop.load(), nullptr);
  EXPECT_FALSE(fs::exists(dados / "painel_porta.txt"));
  // The first port busy: the next one, recorded in PN and the port file.
  principal::OpcoesServidorPainel op;
  op.porta = 0;
  principal::ServidorPainel ocupado(op, produtores);
  int primeira = ocupado.porta();
  nucleo::Laco laco;
  auto r = principal::painel_iniciar(nullptr, &laco, {{"painel_modo", "janela"}, {"painel_porta", std::to_string(primeira)}},
                                     produtores, dados, log);
  ASSERT_TRUE(r.servidor);
  int porta = r.servidor->porta();
  EXPECT_GT(porta, primeira);
  EXPECT_LE(porta, primeira + 9);
  EXPECT_EQ(principal::PN.loop.load(), &laco);
  EXPECT_EQ(*principal::PN.url.load(), "http://127.0.0.1:" + std::to_string(porta) + "/");
  EXPECT_EQ(ler(dados / "painel_porta.txt"), std::to_string(porta));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0], "Painel de controle: http://127.0.0.1:" + std::to_string(porta) + "/  (digite 'painel' para abrir de novo)");
  EXPECT_EQ(bruto(porta, pedido("GET", "/favicon.ico")).status, 204);
  r.servidor->parar();
}

TEST_F(PartidaPainel, FotoMinimaDizOQueHaEQueEMinima) {
  principal::SETUP.definir_nick(true);
  principal::SETUP.definir_sugestao("Steve");
  principal::PN.console.push({agora, "olá"});
  auto f = nucleo::json::parse(principal::foto_minima(nullptr, {{"jogador", "Ana"}}));
  principal::SETUP.definir_nick(false);
  EXPECT_EQ(f["jogador"], "Ana");
  EXPECT_EQ(f["precisa_nick"], true);
  EXPECT_EQ(f["nick_sugerido"], "Steve");
  EXPECT_EQ(f["inicio"]["iniciado"], false);
  EXPECT_EQ(f["console"], nucleo::json::parse(R"([{"t": 1700000000.0, "m": "olá"}])"));
  EXPECT_EQ(f["minima"], true);
}

}  // namespace
