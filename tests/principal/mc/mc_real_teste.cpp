// The real program with the companion mod and a game folder: the mod's link and stream, its notices
// and the chunk swap, the corrected-mod installer's words, and the game watch over the same folder
// (the game's log followed, the bridge's liveness, `mclog`).
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "apoio/processo.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/mod_vantiro_falso.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/config/config.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_mod_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

using teste::ProgramaComMod;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The game's state ("aguardando", "ok", "fora") in the panel's snapshot; empty without an answer.
std::string minecraft_no_painel(int porta) {
  const Json f = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/estado")).corpo, nullptr, false);
  if (!f.is_object() || !f.contains("status") || !f["status"].is_object()) return "";
  return f["status"].value("minecraft", "");
}

// Reads the game's state in the panel until it is `quero` (at most 30 s of real time): a request
// that finds the loop busy gets the bytes built before; the last state read.
std::string no_painel_ate(int porta, std::string_view quero) {
  std::string estado;
  const auto fim = std::chrono::steady_clock::now() + 30s;
  while ((estado = minecraft_no_painel(porta)) != quero && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(50ms);
  return estado;
}

TEST(ModReal, LigacaoAvisosTrocaDaChunkERecusa) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  ProgramaComMod t;
  // The start finds the mod through the game folder's link file and says so.
  ASSERT_TRUE(t.p->esperar_saida("Mod Vantiro ", 60s)) << t.contexto();
  ASSERT_TRUE(t.p->esperar_saida(" conectado: troca da chunk dentro do jogo e avisos em tempo real.", 60s))
      << t.contexto();
  // Good news, not a problem: the diary files it as information and the problem board never sees it.
  ASSERT_TRUE(t.no_diario(" conectado: troca da chunk dentro do jogo")) << t.contexto();
  {
    const std::string d = t.diario();
    const auto fim = d.find(" conectado: troca da chunk dentro do jogo");
    const auto inicio = d.rfind('\n', fim);
    const std::string linha = d.substr(inicio == std::string::npos ? 0 : inicio + 1, fim - (inicio == std::string::npos ? 0 : inicio + 1));
    EXPECT_NE(linha.find("INFO"), std::string::npos) << linha;
    EXPECT_EQ(linha.find("!!"), std::string::npos) << linha;
    EXPECT_EQ(teste::ler(t.dados.caminho() / "registro-PROBLEMAS.txt").find("Mod Vantiro"), std::string::npos);
  }
  // The notices' stream is opened with the mod's key (a wrong key would get 401 and no stream).
  ASSERT_TRUE(t.mod.esperar_conexoes(1, 60s)) << t.contexto();
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();

  // A death of the player, told by the mod, is counted; another player's is not.
  t.mod.avisar(Json{{"tipo", "morreu"}, {"nick", "OutroJogador"}, {"causa", "queda"}});
  t.mod.avisar(Json{{"tipo", "morreu"}, {"nick", "Streamer01"}, {"causa", "lava"}});
  ASSERT_TRUE(t.no_diario("o mod avisou: lava")) << t.contexto();
  EXPECT_EQ(t.diario().find("o mod avisou: queda"), std::string::npos);
  ASSERT_TRUE(t.p->esperar_saida("VOCÊ MORREU: fila de blocos reiniciada", 60s)) << t.contexto();

  // The stream drops: the listener comes back asking only for what it has not seen.
  t.mod.derrubar();
  ASSERT_TRUE(t.mod.esperar_conexoes(2, 60s)) << t.contexto();
  auto pedidos = t.mod.pedidos_eventos();
  ASSERT_GE(pedidos.size(), 2u);
  EXPECT_NE(pedidos[1].find("desde="), std::string::npos) << pedidos[1];

  // A viewer's block goes to the mod as one chunk swap, with no fill command.
  const std::size_t fills_antes = t.fills();
  t.comentar("ana", "pedra");
  ASSERT_TRUE(t.trocas(1)) << t.contexto();
  auto acoes = t.mod.acoes_recebidas();
  EXPECT_NE(acoes.back().dump().find("stone"), std::string::npos) << acoes.back().dump();
  EXPECT_EQ(t.fills(), fills_antes);

  // The mod refuses the next swap: the request is served by fill commands instead.
  pares::ModVantiroFalso::RoteiroAcao recusa;
  recusa.status = 400;
  recusa.resposta = Json{{"ok", false}, {"erro", "mundo_fechado"}};
  t.mod.roteiro_acao(recusa);
  t.comentar("bia", "terra");
  ASSERT_TRUE(t.trocas(2)) << t.contexto();
  ASSERT_TRUE(t.no_diario("o mod Vantiro recusou a troca")) << t.contexto();
  const auto fim = std::chrono::steady_clock::now() + 60s;
  while (t.fills() == fills_antes && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(20ms);
  EXPECT_GT(t.fills(), fills_antes) << t.contexto();
}

TEST(ModReal, InstalarModSemOArquivoCorrigidoDizPorQue) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  ProgramaComMod t;
  ASSERT_TRUE(t.p->esperar_saida(" conectado: troca da chunk", 60s)) << t.contexto();
  // This build carries no corrected mod file beside the program: nothing is changed, and the
  // console says what is missing.
  t.p->escrever("instalarmod\n");
  ASSERT_TRUE(t.p->esperar_saida("NÃO FOI POSSÍVEL: não achei " + (fs::path("mod_corrigido") / "tikfinity-1.1.jar").string() +
                                     " na pasta do programa: esta versão do programa não traz o mod do TikFinity corrigido, então não há o que instalar",
                                 60s))
      << t.contexto();
  EXPECT_FALSE(fs::exists(t.mod.pasta_jogo() / "mods" / "tikfinity-1.1.jar"));
}

TEST(VigiaJogoReal, LogSeguidoMorteNoLogEMclog) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  ProgramaComMod t(Json{{"usar_mod_vantiro", false}});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  // `mclog` names the folder the game watch follows.
  const std::string pasta = t.mod.pasta_jogo().string();
  const auto fim_mclog = std::chrono::steady_clock::now() + 60s;
  bool achou = false;
  while (!achou && std::chrono::steady_clock::now() < fim_mclog) {
    t.p->escrever("mclog\n");
    std::this_thread::sleep_for(300ms);
    achou = t.p->saida().find((fs::path(pasta) / "logs" / "latest.log").string()) != std::string::npos;
  }
  ASSERT_TRUE(achou) << t.contexto();

  // A death line of the player in the game's log reaches the queue watch.
  t.mod.escrever_log({"[10:05:00] [Server thread/INFO]: Streamer01 tried to swim in lava"});
  ASSERT_TRUE(t.p->esperar_saida("VOCÊ MORREU: fila de blocos reiniciada", 60s)) << t.contexto();
  ASSERT_TRUE(t.no_diario("morte (lida no latest.log)")) << t.contexto();
}

TEST(VigiaJogoReal, JogoQueParaDeResponderGeraOAlerta) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  // The game's command API on a port of its own, counting the liveness probes (GET /v1/server),
  // all of them and the answered ones. The server stays up (its port is not freed for another test
  // to take) and, while the game is "gone", closes every connection without an answer. At first it
  // is gone: the game is still starting.
  auto jogo = std::make_unique<pares::ModJogo>();
  auto tentativas = std::make_shared<std::atomic<int>>(0);
  auto sondas = std::make_shared<std::atomic<int>>(0);
  auto respondidos = std::make_shared<std::atomic<int>>(0);  // every request answered, probe or command
  auto calado = std::make_shared<std::atomic<bool>>(true);
  jogo->rotas([tentativas, sondas, respondidos, calado](const pares::Pedido& p) -> std::optional<pares::Resposta> {
    const bool sonda =
        p.metodo == "GET" && p.alvo.rfind("/v1/server", 0) == 0 && p.alvo.find("exec") == std::string::npos;
    if (sonda) ++*tentativas;
    if (calado->load()) {
      pares::Resposta some;
      some.fechar_sem_resposta = true;
      return some;
    }
    ++*respondidos;
    if (sonda) ++*sondas;
    return std::nullopt;
  });
  // The panel on, for the game's state in its snapshot; the program's clock moves when the test
  // says, a probe's rhythm (5 s) at a time.
  const int porta = pares::porta_livre();
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos(pasta_saltos.caminho());
  ProgramaComMod t(Json{{"usar_mod_vantiro", false},
                        {"minecraft_api", jogo->base()},
                        {"painel_modo", "janela"},
                        {"painel_porta", porta}},
                   &saltos);
  ASSERT_TRUE(t.p->esperar_saida("Painel de controle: http://127.0.0.1:" + std::to_string(porta) + "/", 60s))
      << t.contexto();
  // Probes closed without an answer: the game watch still waits for the game.
  ASSERT_TRUE(saltos.saltar_ate([&] { return tentativas->load() >= 2; }, 5.0)) << t.contexto();
  EXPECT_EQ(no_painel_ate(porta, "aguardando"), "aguardando") << t.contexto();
  // The game comes up: its first answer makes it answering (a probe's, or a watch's command's, as
  // the watches tell the game watch theirs), and no snapshot says so before anything was answered.
  calado->store(false);
  bool cedo = false;
  int sondas_vistas = 0;
  ASSERT_TRUE(saltos.saltar_ate(
      [&] {
        const std::string e = minecraft_no_painel(porta);
        sondas_vistas = sondas->load();  // read after the snapshot
        cedo |= respondidos->load() == 0 && e == "ok";
        return e == "ok";
      },
      5.0))
      << t.contexto();
  EXPECT_FALSE(cedo) << t.contexto();
  EXPECT_LE(sondas_vistas, 2) << t.contexto();
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  // The bridge answers the following probes too.
  ASSERT_TRUE(saltos.saltar_ate([&] { return sondas->load() >= 2; }, 5.0)) << t.contexto();
  // The game goes away: after 20 s of silence the diary carries the alert, and the game watch no
  // longer takes the game as answering.
  calado->store(true);
  ASSERT_TRUE(saltos.saltar_ate([&] { return t.diario().find("O MINECRAFT ESTÁ SEM RESPOSTA HÁ ") != std::string::npos; },
                                5.0))
      << t.contexto();
  const std::string d = t.diario();
  EXPECT_NE(d.find("MC-CONEXAO"), std::string::npos);
  const auto alerta = d.find("O MINECRAFT ESTÁ SEM RESPOSTA HÁ ");
  const int segundos = std::atoi(d.c_str() + alerta + std::string("O MINECRAFT ESTÁ SEM RESPOSTA HÁ ").size());
  EXPECT_GE(segundos, 20) << d.substr(alerta, 80);
  EXPECT_LE(segundos, 30) << d.substr(alerta, 80);
  EXPECT_EQ(no_painel_ate(porta, "fora"), "fora") << t.contexto();
}

}  // namespace

namespace {

// A game folder whose Java log names another player: the live's game decides whether it is read.
// On Java it is followed; on Bedrock (chosen in the settings) it is not, neither its player nor
// its deaths.
TEST(ModReal, SoALiveNoJavaLeOLogDoJava) {
  struct Caso {
    const char* edicao;
    const char* no_diario;
    bool segue;
  };
  for (const Caso& c : {Caso{"java", "pasta do Minecraft: ", true},
                        Caso{"bedrock", "live no Bedrock: o latest.log do Minecraft Java não é lido", false}}) {
    SCOPED_TRACE(c.edicao);
    apoio::PastaTemporaria jogo;
    fs::create_directories(jogo.caminho() / "logs");
    std::ofstream(jogo.caminho() / "logs" / "latest.log")
        << "[20:00:00] [Render thread/INFO]: Setting user: OutroJogador\n"
           "[20:00:05] [Server thread/INFO]: OutroJogador joined the game\n";
    teste::OpcoesProgramaReal op;
    op.extra = Json{{"minecraft_edicao", c.edicao}, {"jogador", "Ana"}, {"bedrock_porta", pares::porta_livre()}};
    op.ambiente["QZV_PASTA_MINECRAFT"] = jogo.caminho().string();
    teste::ProgramaReal pr(op);
    ASSERT_TRUE(pr.no_diario(c.no_diario)) << pr.diario() << pr.contexto();
    const std::string d = pr.diario();
    EXPECT_EQ(d.find("pasta do Minecraft: " + jogo.caminho().string()) != std::string::npos, c.segue) << d;
    EXPECT_EQ(d.find("live no Bedrock") == std::string::npos, c.segue) << d;
  }
}

}  // namespace
