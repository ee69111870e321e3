#include "principal/mc/vigias_mc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "apoio/processo.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/texto.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/mc/pedidos.hpp"

namespace {

using namespace principal;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

TEST(Ping, QualquerRespostaHttpEstaViva) {
  pares::ModJogo jogo;
  jogo.exigir_chave("segredo");
  EXPECT_EQ(_mc_ping({{"minecraft_api", jogo.base() + "//"}}), std::pair(true, std::string()));  // 401 answers
  EXPECT_EQ(_mc_ping({{"minecraft_api", jogo.base()}, {"minecraft_api_key", "segredo"}}).first, true);
  auto pedidos = jogo.servidor().pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].alvo, "/v1/server");
  EXPECT_EQ(pedidos[0].cabecalhos.count("key"), 0u);
  EXPECT_EQ(pedidos[1].cabecalhos.at("key"), "segredo");
  const std::string morto = "127.0.0.1:" + std::to_string(pares::porta_livre());
  auto [vivo, motivo] = _mc_ping({{"minecraft_api", "http://" + morto}});
  EXPECT_FALSE(vivo);
  // The reason in the user's words, naming the address as a refused command does: neither the type
  // name nor the library's English.
  EXPECT_EQ(motivo, "não consegui conectar a " + morto);
  EXPECT_EQ(motivo.find("Failed"), std::string::npos) << motivo;
  EXPECT_LE(nucleo::tamanho(motivo), 110u);
}

struct VigiaPing : ::testing::Test {
  teste::LacoManual l;
  std::atomic<bool> vivo{true};
  std::atomic<int> sondas{0};
  // While set, a probe hangs in the game's route until it is cleared.
  std::mutex m_segura;
  std::condition_variable cv_segura;
  bool segurar = false;
  void soltar() {
    {
      std::lock_guard lk(m_segura);
      segurar = false;
    }
    cv_segura.notify_all();
  }
  std::vector<std::string> diario;
  int quedas = 0, problemas = 0;
  std::atomic<int> depois{0};
  std::string motivo_falha = "ErroHttp: recusado";  // set before `vivo` turns false
  nucleo::Tarefa tarefa;

  void SetUp() override {
    MCV().zerar();
    ped_limpar();
    f.cfg = [this] { return std::make_shared<const json>(cfg); };
    f.diario = [this](std::string_view tag, std::string_view t, bool flag, std::size_t) {
      EXPECT_EQ(tag, "MC-CONEXAO");
      EXPECT_FALSE(flag);
      diario.emplace_back(t);
    };
    f.diario_excecao = [](std::string_view onde) { ADD_FAILURE() << onde; };
    f.contar = [this](std::string_view c) {
      EXPECT_EQ(c, "mc_queda");
      ++quedas;
    };
    f.escrever_problemas = [this] { ++problemas; };
    f.depois_da_sonda = [this](const json&) { ++depois; };
    auto sondar = [this](const json&) {
      ++sondas;
      {
        std::unique_lock lk(m_segura);
        cv_segura.wait(lk, [this] { return !segurar; });
      }
      return vivo ? std::pair(true, std::string()) : std::pair(false, motivo_falha);
    };
    tarefa = l.iniciar([this, sondar] { return vigia_mc_ping(f, sondar); });
  }
  void TearDown() override {
    soltar();
    tarefa.cancelar();
    l.laco.rodar_pendentes();
    MCV().zerar();
  }
  // Lets `segundos` pass, then waits for the probe it started to come back to the loop.
  void ciclo(double segundos = 5.0) {
    const int antes = sondas;
    l.avancar(segundos);
    for (int i = 0; i < 2000; ++i) {
      l.laco.rodar_pendentes();
      if (sondas > antes && l.relogio->pendentes() > 0 && MCV().ler(&DadosMCV::ja_respondeu) == ja) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 20; ++i) {
      l.laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The next probe leaves in 5 s and hangs in the game's route until `soltar`. True once it left
  // (it runs off the loop: waited for, a minute bounding a test gone wrong, no clock moved).
  bool segurar_a_proxima_sonda() {
    {
      std::lock_guard lk(m_segura);
      segurar = true;
    }
    const int antes = sondas;
    l.avancar(5.0);
    for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         sondas == antes && std::chrono::steady_clock::now() < ate;) {
      l.laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sondas > antes;
  }
  // A released probe is back once the watch waits for the next one.
  void esperar_a_sonda_voltar() {
    for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         l.relogio->pendentes() == 0 && std::chrono::steady_clock::now() < ate;) {
      l.laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Half-second steps past a freeze limit, then the wait for the probe the freeze woke to be back
  // with a line written.
  void passar_ate_a_linha(int passos) {
    const int antes = sondas;
    for (int i = 0; i < passos; ++i) l.avancar(0.5);
    for (int k = 0; k < 60000 && !(sondas > antes && l.relogio->pendentes() > 0 && !diario.empty()); ++k) {
      l.laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The next probe fails and starts the outage, with its one line.
  void proxima_sonda_comeca_a_queda() {
    ciclo(5.0);
    EXPECT_FALSE(MCV().mc_ok());
    ASSERT_EQ(diario.size(), 1u);
    EXPECT_EQ(diario[0].rfind("o mod não respondeu (ErroHttp: recusado); vou", 0), 0u) << diario[0];
  }
  bool ja = true;
  json cfg = json::object();  // the game at its default address, on this computer
  FontesVigiaMC f;
};

// Whole seconds as the watch writes them (half to even).
std::string segundos(double d) { return std::to_string(static_cast<long long>(std::nearbyint(d))); }

// A game that answered goes silent: one line, the alert once 20 s have passed since the moment
// before the first failed probe, a reminder at most once a minute, the line of its return. While
// it is down a game of this computer is probed every half second (it is back on the panel within a
// second of its return); one on the local network every 5 s.
TEST_F(VigiaPing, QuedaAlertaLembreteEVolta) {
  for (const auto& [api, p] : std::vector<std::pair<std::string, double>>{{"http://192.168.0.5:4567", 5.0}, {"", 0.5}}) {
    SCOPED_TRACE(p);
    if (!api.empty()) {
      cfg["minecraft_api"] = api;
    } else {
      // The game at its default address: back to answering first, on the rhythm of a game that answers.
      cfg = json::object();
      vivo = true;
      ciclo(5.0);
      diario.clear();
      quedas = problemas = 0;
      MCV().por(&DadosMCV::ult_aviso, 0.0);  // as at the program's start
    }
    if (!api.empty()) ciclo(3.0);
    EXPECT_TRUE(MCV().mc_ok());
    EXPECT_TRUE(diario.empty());
    vivo = false;
    ciclo();
    ASSERT_EQ(diario.size(), 1u);
    EXPECT_EQ(diario[0].rfind("o mod não respondeu (ErroHttp: recusado); vou continuar tentando. Agora: ", 0), 0u);
    EXPECT_FALSE(MCV().mc_ok());
    const int ate_o_alerta = static_cast<int>(20.0 / p);
    for (int i = 0; i < ate_o_alerta - 1; ++i) ciclo(p);
    EXPECT_EQ(diario.size(), 1u);
    ciclo(p);  // 20 s since the moment before the first failed probe
    ASSERT_EQ(diario.size(), 2u);
    EXPECT_EQ(diario[1].rfind("O MINECRAFT ESTÁ SEM RESPOSTA HÁ 20s", 0), 0u) << diario[1];
    EXPECT_NE(diario[1].find("\n   pedidos de bloco / ações nos 60s antes"), std::string::npos);
    EXPECT_EQ(quedas, 1);
    EXPECT_EQ(problemas, 1);
    // The reminders come a minute after the alert, then a minute after each other: none at the
    // probe right after the alert.
    const int um_minuto = static_cast<int>(60.0 / p);
    for (int i = 0; i < um_minuto; ++i) ciclo(p);
    EXPECT_EQ(diario.size(), 2u) << diario.back();
    ciclo(p);
    ASSERT_EQ(diario.size(), 3u);
    EXPECT_EQ(diario[2], "o Minecraft continua sem responder (" + segundos(80 + p) + "s)");
    for (int i = 0; i < um_minuto; ++i) ciclo(p);
    EXPECT_EQ(diario.size(), 3u);
    ciclo(p);
    ASSERT_EQ(diario.size(), 4u);
    EXPECT_EQ(diario[3], "o Minecraft continua sem responder (" + segundos(140 + 2 * p) + "s)");
    vivo = true;
    ciclo(p);
    ASSERT_EQ(diario.size(), 5u);
    EXPECT_EQ(diario[4].rfind("o Minecraft VOLTOU a responder depois de " + segundos(140 + 3 * p) +
                                  "s sem resposta. Na hora em que parou: ",
                              0),
              0u)
        << diario[4];
    EXPECT_TRUE(MCV().mc_ok());
    EXPECT_FALSE(MCV().ler(&DadosMCV::alertado));
  }
}

// Setting the computer's time, back or forward, during an outage changes neither its figures nor
// its course: the alert comes 20 s in, saying 20 s, and the game's answer ends it at once with its
// true length. A command that waits while the time is set still tells a freeze within the limit.
TEST_F(VigiaPing, AcertarAHoraDoComputadorNaoMudaAQueda) {
  comando_saiu.ligar([] { mc_comando_saiu(); });
  auto esperas = l.iniciar([this] { return vigia_mc_esperas(f); });
  for (const double passo : {-600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    MCV().zerar();
    diario.clear();
    quedas = 0;
    motivo_falha = "ErroHttp: recusado";
    vivo = true;
    ciclo(5.0);
    ASSERT_TRUE(MCV().mc_ok());
    vivo = false;
    ciclo();
    ASSERT_EQ(diario.size(), 1u);
    ASSERT_FALSE(MCV().mc_ok());
    const auto fora = MCV().ler(&DadosMCV::fora_desde);
    ASSERT_TRUE(fora);
    l.relogio->acertar_parede(passo);
    // Probes every half second until the alert, or 30 s of the outage without one.
    for (int i = 0; i < 60 && diario.size() == 1; ++i) ciclo(0.5);
    ASSERT_EQ(diario.size(), 2u);
    EXPECT_EQ(diario[1].rfind("O MINECRAFT ESTÁ SEM RESPOSTA HÁ 20s", 0), 0u) << diario[1];
    EXPECT_GE(l.relogio->monotonico() - *fora, 20.0);
    EXPECT_LT(l.relogio->monotonico() - *fora, 21.0);
    EXPECT_EQ(quedas, 1);
    vivo = true;
    ciclo(0.5);
    EXPECT_TRUE(MCV().mc_ok());
    ASSERT_EQ(diario.size(), 3u);
    const std::string volta = "o Minecraft VOLTOU a responder depois de ";
    ASSERT_EQ(diario[2].rfind(volta, 0), 0u) << diario[2];
    EXPECT_NEAR(std::stod(diario[2].substr(volta.size())), l.relogio->monotonico() - *fora, 1.0) << diario[2];

    // A command waits, the time is set, and the game answers nothing more (its probe hangs).
    diario.clear();
    ciclo(5.0);
    ASSERT_TRUE(MCV().mc_ok());
    motivo_falha = "o tempo acabou";
    vivo = false;
    const std::string cmd = "say preso";
    {
      const EsperaDoJogo espera(nucleo::relogio().monotonico(), cmd);
      l.relogio->acertar_parede(-passo);
      passar_ate_a_linha(4);
      EXPECT_FALSE(MCV().mc_ok());
      ASSERT_EQ(diario.size(), 1u);
      const std::string inicio = "o mod não respondeu (um comando esperou ";
      ASSERT_EQ(diario[0].rfind(inicio, 0), 0u) << diario[0];
      EXPECT_LT(std::stod(diario[0].substr(inicio.size())), 2.5) << diario[0];  // the limit, not the step
    }
  }
  esperas.cancelar();
  l.laco.rodar_pendentes();
  comando_saiu.desligar();
}

// A command's outcome sets the game's state at once, between probes: a connection the game refused
// starts the outage with its line and wakes the watch (it probes at once, then every half second);
// an answer ends it with the line of the return.
TEST_F(VigiaPing, ComandosMudamOEstadoNaHora) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  vivo = false;
  const int antes = sondas;
  l.no_laco([this] { mc_resultado_comando(f, false, "ErroHttp: não consegui conectar a 127.0.0.1:4567"); });
  EXPECT_FALSE(MCV().mc_ok());
  ASSERT_EQ(diario.size(), 1u);
  EXPECT_EQ(diario[0].rfind("o mod não respondeu (ErroHttp: não consegui conectar a 127.0.0.1:4567); vou", 0), 0u)
      << diario[0];
  // The watch was woken: it probes without waiting out its 5 s.
  // The probe runs off the loop: waited for (a minute bounds a test gone wrong), no clock moved.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       sondas == antes && std::chrono::steady_clock::now() < ate;) {
    l.laco.rodar_pendentes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(sondas, antes);
  ciclo(0.5);
  EXPECT_EQ(diario.size(), 1u);  // the same outage
  l.no_laco([this] { mc_resultado_comando(f, true, ""); });
  EXPECT_TRUE(MCV().mc_ok());
  ASSERT_EQ(diario.size(), 2u);
  EXPECT_EQ(diario[1].rfind("o Minecraft VOLTOU a responder depois de ", 0), 0u) << diario[1];
  l.no_laco([this] { mc_resultado_comando(f, true, ""); });
  EXPECT_EQ(diario.size(), 2u);  // an answer while it answers changes nothing
}

// A probe whose route hangs while the game answers a command: its failure comes after that
// answer and tells nothing new, so the game stays up on the panel; so does the next one, which
// left after the answer but before a probe that saw no command answered; that one's failure
// starts the outage.
TEST_F(VigiaPing, SondaQueSaiuAntesDeUmaRespostaNaoDerruba) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  vivo = false;
  ASSERT_TRUE(segurar_a_proxima_sonda());
  l.avancar(1.0);
  l.no_laco([this] { mc_resultado_comando(f, true, ""); });
  soltar();
  esperar_a_sonda_voltar();
  EXPECT_TRUE(MCV().mc_ok());
  EXPECT_TRUE(diario.empty()) << diario[0];
  ciclo(5.0);
  EXPECT_TRUE(MCV().mc_ok());
  EXPECT_TRUE(diario.empty()) << diario[0];
  proxima_sonda_comeca_a_queda();
}

// An answer to a request that left before the outage began is no return: a game that answers
// what it had taken while it refuses new connections (it is closing), or a probe whose word was
// held back. The outage stays, with no line, until a request that left after it is answered.
TEST_F(VigiaPing, RespostaAUmPedidoDeAntesDaQuedaNaoAEncerra) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  // The command road; the probe the refusal wakes fails too.
  vivo = false;
  const double saiu = l.relogio->monotonico();
  l.avancar(1.0);
  const int antes = sondas;
  l.no_laco([this] { mc_resultado_comando(f, false, "ErroHttp: não consegui conectar a 127.0.0.1:4567"); });
  ASSERT_FALSE(MCV().mc_ok());
  ASSERT_EQ(diario.size(), 1u);
  // The probe the refusal woke is back (failed) before anything else: one still out would be the
  // next part's held probe.
  for (int i = 0; i < 60000 && !(sondas > antes && l.relogio->pendentes() > 0); ++i) {
    l.laco.rodar_pendentes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(sondas, antes);
  l.no_laco([this, saiu] { mc_resultado_comando(f, true, "", saiu); });
  EXPECT_FALSE(MCV().mc_ok());
  EXPECT_EQ(diario.size(), 1u);
  l.no_laco([this] { mc_resultado_comando(f, true, "", l.relogio->monotonico()); });
  EXPECT_TRUE(MCV().mc_ok());
  ASSERT_EQ(diario.size(), 2u);
  EXPECT_EQ(diario[1].rfind("o Minecraft VOLTOU a responder depois de ", 0), 0u) << diario[1];

  // The probe road: a probe held in the game's route while a refused command starts the outage.
  vivo = true;
  ciclo(5.0);
  ASSERT_TRUE(segurar_a_proxima_sonda());
  l.avancar(1.0);
  l.no_laco([this] { mc_resultado_comando(f, false, "ErroHttp: não consegui conectar a 127.0.0.1:4567"); });
  ASSERT_EQ(diario.size(), 3u);
  soltar();  // the held probe answers
  esperar_a_sonda_voltar();
  EXPECT_FALSE(MCV().mc_ok());
  EXPECT_EQ(diario.size(), 3u);
  // Half a second later the next probe, which left after the refusal, ends it.
  ciclo(0.5);
  EXPECT_TRUE(MCV().mc_ok());
  ASSERT_EQ(diario.size(), 4u);
  EXPECT_EQ(diario[3].rfind("o Minecraft VOLTOU a responder depois de ", 0), 0u) << diario[3];
}

// While a Bedrock game is in, the bridge tells the game's state: the Java API is not probed, and its
// silence sets nothing (a panel "fora" while the Bedrock game plays, its port knocked at every half
// second). Bedrock chosen with no Bedrock game in is the Java road the commands take: probed.
TEST_F(VigiaPing, ComUmJogoBedrockDentroAApiDoJavaNaoEhSondada) {
  auto ponte = std::make_shared<std::atomic<bool>>(true);
  f.no_bedrock = [] { return true; };  // Bedrock chosen, all along
  f.ponte_com_jogo = [ponte] { return ponte->load(); };
  tarefa.cancelar();
  l.laco.rodar_pendentes();
  tarefa = l.iniciar([this] {
    return vigia_mc_ping(f, [this](const json&) {
      ++sondas;
      return std::pair(false, std::string("não consegui conectar a 127.0.0.1:4567"));
    });
  });
  // The bridge's entry notice: the game answers.
  MCV().mudar([](DadosMCV& d) { d.ja_respondeu = true; });
  for (int i = 0; i < 6; ++i) {
    l.avancar(5.0);
    l.laco.rodar_pendentes();
  }
  EXPECT_EQ(sondas, 0);
  EXPECT_TRUE(MCV().mc_ok());
  EXPECT_TRUE(diario.empty()) << diario[0];
  // The Bedrock game leaves, Bedrock still chosen: the commands go to the Java API again, so it is
  // probed within half a second, and its refusal is the game's.
  *ponte = false;
  ciclo(0.5);
  EXPECT_GT(sondas, 0);
  EXPECT_FALSE(MCV().mc_ok());
  ASSERT_EQ(diario.size(), 1u);
  EXPECT_EQ(diario[0].rfind("o mod não respondeu (não consegui conectar a 127.0.0.1:4567)", 0), 0u) << diario[0];
}

// A game that freezes right after answering a command: the probe that then waits out its time is
// the fall, though the answer came after the previous probe left (it came before this one did). A
// command answered while the probe waited excuses it: the game answers, its probe route does not.
TEST_F(VigiaPing, SondaQueEsperouSoADesculpaORespondidoNaEspera) {
  for (const bool resposta_na_espera : {false, true}) {
    SCOPED_TRACE(resposta_na_espera ? "resposta na espera" : "nada na espera");
    MCV().zerar();
    diario.clear();
    vivo = true;
    ciclo(5.0);
    ASSERT_TRUE(MCV().mc_ok());
    l.avancar(1.0);
    l.no_laco([this] { mc_resultado_comando(f, true, ""); });
    motivo_falha = "o tempo acabou";
    vivo = false;
    ASSERT_TRUE(segurar_a_proxima_sonda());
    const double saiu = nucleo::relogio().monotonico();
    l.avancar(3.0);
    if (resposta_na_espera) l.no_laco([this] { mc_resultado_comando(f, true, ""); });
    l.avancar(3.0);
    soltar();
    esperar_a_sonda_voltar();
    if (resposta_na_espera) {
      EXPECT_TRUE(MCV().mc_ok());
      EXPECT_TRUE(diario.empty()) << diario[0];
    } else {
      EXPECT_FALSE(MCV().mc_ok());
      // The outage starts at the probe's departure (before the hold was seen), not at its end.
      EXPECT_LE(MCV().ler(&DadosMCV::fora_desde).value_or(0.0), saiu);
      ASSERT_EQ(diario.size(), 1u);
      EXPECT_EQ(diario[0].rfind("o mod não respondeu (o tempo acabou); vou", 0), 0u) << diario[0];
    }
    vivo = true;
    ciclo(0.5);
  }
}

// A command that hangs for good tells a freeze once; the game then answers (its probe did: it was
// busy). A later freeze, with commands that left after it, is told by their wait, not hidden behind
// the first one's.
TEST_F(VigiaPing, UmComandoPresoNaoEscondeOCongelamentoSeguinte) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  comando_saiu.ligar([] { mc_comando_saiu(); });
  auto esperas = l.iniciar([this] { return vigia_mc_esperas(f); });
  l.laco.rodar_pendentes();
  const auto passar = [this](double segundos, const std::function<bool()>& pronto) {
    const int antes = sondas;
    for (double t = 0; t < segundos; t += 0.5) l.avancar(0.5);
    for (int k = 0; k < 60000 && !(sondas > antes && l.relogio->pendentes() > 0 && pronto()); ++k) {
      l.laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  const std::string a = "say preso", b = "say depois";
  const EsperaDoJogo preso(nucleo::relogio().monotonico(), a);
  // Past the limit: the freeze is taken, and the probe it wakes answers: busy, no line.
  passar(2.0, [] { return MCV().mc_ok(); });
  EXPECT_TRUE(MCV().mc_ok());
  EXPECT_TRUE(diario.empty()) << diario[0];
  // The game answers another command; then it freezes, the first still hanging.
  l.avancar(1.0);
  l.no_laco([this] { mc_resultado_comando(f, true, "", nucleo::relogio().monotonico()); });
  motivo_falha = "o tempo acabou";
  vivo = false;
  {
    const EsperaDoJogo depois(nucleo::relogio().monotonico(), b);
    passar(2.0, [this] { return !diario.empty(); });
    EXPECT_FALSE(MCV().mc_ok());
    ASSERT_EQ(diario.size(), 1u);
    EXPECT_EQ(diario[0].rfind("o mod não respondeu (um comando esperou ", 0), 0u) << diario[0];
  }
  esperas.cancelar();
  l.laco.rodar_pendentes();
  comando_saiu.desligar();
}

// A command waits while the game answers others, then the game stops answering: the silence, and
// the outage, start at the last answer, not at the waiting command's departure, and the line says
// both.
TEST_F(VigiaPing, CongeladoDepoisDeRespostasContaDaUltima) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  comando_saiu.ligar([] { mc_comando_saiu(); });
  auto esperas = l.iniciar([this] { return vigia_mc_esperas(f); });
  l.laco.rodar_pendentes();
  motivo_falha = "o tempo acabou";
  vivo = false;
  const std::string cmd = "say lento";
  {
    const EsperaDoJogo a(nucleo::relogio().monotonico(), cmd);
    for (int i = 0; i < 8; ++i) {
      l.avancar(0.5);
      const double agora = nucleo::relogio().monotonico();
      l.no_laco([this, agora] { mc_resultado_comando(f, true, "", agora - 0.01); });
    }
    const double ultima = nucleo::relogio().monotonico();
    // Past the freeze limit (1.5 s): the wait tells it, and the probe it wakes fails too, which
    // confirms the line.
    passar_ate_a_linha(3);
    EXPECT_FALSE(MCV().mc_ok());
    EXPECT_EQ(MCV().ler(&DadosMCV::fora_desde).value_or(0.0), ultima);
    ASSERT_EQ(diario.size(), 1u);
    // The silence since the last answer, and the wait since the command left (1.5 s and 5.5 s, or
    // half a second more when the limit's second falls just past a step).
    EXPECT_EQ(diario[0].rfind("o mod não respondeu (nenhum comando teve resposta por ", 0), 0u) << diario[0];
    EXPECT_NE(diario[0].find("s; um deles espera há "), std::string::npos) << diario[0];
  }
  esperas.cancelar();
  l.laco.rodar_pendentes();
  comando_saiu.desligar();
}

// A refusal right after the game answered a command: the probe's, or a command's own. The outage
// starts at once, but its line waits for a failure with no answer beside it: a game that answers
// commands on the links it keeps while new ones are refused (its listen queue full, its acceptor
// gone) is up, and an answer to a command sent since ends the outage with neither line. A game that
// is gone refuses the next probe too, and the line comes with the outage's first moment. A refusal
// with no answer in the half second before its command left is told at once.
TEST_F(VigiaPing, RecusaAoLadoDeRespostasEsperaConfirmar) {
  const std::string recusa = "não consegui conectar a 127.0.0.1:4567";
  struct Caso {
    const char* nome;
    bool pelo_comando;   // the refusal is a command's (else the probe's)
    double resposta_antes;  // the last answer, seconds before the refused request left
    bool jogo_responde;  // a command sent after the refusal is answered (else the game is gone)
    bool comando_antes = true;  // the answer before the refusal is a command's (else the probe's)
  };
  for (const Caso c : {Caso{"sonda, jogo no ar", false, 1.0, true}, Caso{"sonda, jogo fora", false, 1.0, false},
                       Caso{"comando, jogo no ar", true, 0.2, true}, Caso{"comando, jogo fora", true, 0.2, false},
                       Caso{"comando sem resposta perto", true, 1.0, false},
                       Caso{"comando logo depois da sonda, jogo no ar", true, 0.2, true, false}}) {
    SCOPED_TRACE(c.nome);
    MCV().zerar();
    diario.clear();
    vivo = true;
    ciclo(5.0);
    ASSERT_TRUE(MCV().mc_ok());
    const auto agora = [] { return nucleo::relogio().monotonico(); };
    // Each probe that matters is held until the test has set the game's state, then let go: the
    // probes' phase on the test's clock makes no difference.
    const auto uma_sonda = [this] {
      if (!segurar_a_proxima_sonda()) return false;
      soltar();
      esperar_a_sonda_voltar();
      return true;
    };
    // A probe leaves, and the game answers a command after it left; then the probe's answer.
    ASSERT_TRUE(segurar_a_proxima_sonda());
    l.avancar(1.0);
    if (c.comando_antes) l.no_laco([this] { mc_resultado_comando(f, true, ""); });
    soltar();
    esperar_a_sonda_voltar();
    ASSERT_TRUE(MCV().mc_ok());
    // New links are refused from now on: the probe's as well as the commands'.
    motivo_falha = recusa;
    vivo = false;
    double visto = 0.0;  // by then the refusal had come
    if (c.pelo_comando) {
      l.avancar(c.resposta_antes);
      const double saiu = agora();
      const int antes = sondas;
      l.no_laco([&] { mc_resultado_comando(f, false, recusa, saiu); });
      // The refusal wakes the probe at once (refused too): back once the watch waits again.
      for (int i = 0; i < 60000 && !(sondas > antes && l.relogio->pendentes() > 0); ++i) {
        l.laco.rodar_pendentes();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GT(sondas, antes);
      visto = agora();
    } else {
      ASSERT_TRUE(segurar_a_proxima_sonda());
      visto = agora();
      soltar();
      esperar_a_sonda_voltar();
    }
    EXPECT_FALSE(MCV().mc_ok());
    if (std::string(c.nome) == "comando sem resposta perto") {
      ASSERT_EQ(diario.size(), 1u);
      EXPECT_EQ(diario[0].rfind("o mod não respondeu (" + recusa + "); vou", 0), 0u) << diario[0];
      continue;
    }
    EXPECT_TRUE(diario.empty()) << diario[0];
    if (c.jogo_responde) {
      l.avancar(0.1);
      const double saiu = agora();
      l.avancar(0.05);
      l.no_laco([&] { mc_resultado_comando(f, true, "", saiu); });
      EXPECT_TRUE(MCV().mc_ok());
      EXPECT_TRUE(diario.empty()) << diario[0];
    } else {
      // The next probe is refused with no answer beside it: the line, dated from the refusal.
      ASSERT_TRUE(uma_sonda());
      EXPECT_FALSE(MCV().mc_ok());
      ASSERT_EQ(diario.size(), 1u);
      EXPECT_EQ(diario[0].rfind("o mod não respondeu (" + recusa + "); vou", 0), 0u) << diario[0];
      EXPECT_LE(MCV().ler(&DadosMCV::fora_desde).value_or(0.0), visto);
    }
    vivo = true;
    ASSERT_TRUE(uma_sonda());
  }
}

// The watch's first probe fails while a command was answered since the watch started: no outage,
// no line (the start's commands answer before the first probe goes).
TEST_F(VigiaPing, PrimeiraSondaQueFalhaDepoisDeUmaRespostaNaoDerruba) {
  vivo = false;
  l.avancar(1.0);
  l.no_laco([this] { mc_resultado_comando(f, true, ""); });
  ASSERT_TRUE(MCV().mc_ok());
  ciclo(2.0);
  EXPECT_TRUE(MCV().mc_ok());
  EXPECT_TRUE(diario.empty()) << diario[0];
  proxima_sonda_comeca_a_queda();
}

// What follows a probe the game answered (the companion mod's decision kept fresh) runs after each
// such probe, and never after one that failed.
TEST_F(VigiaPing, DepoisDaSondaSoQuandoOJogoRespondeu) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  ciclo();
  EXPECT_EQ(depois, 2);
  vivo = false;
  ciclo();
  ciclo(0.5);
  EXPECT_FALSE(MCV().mc_ok());
  EXPECT_EQ(depois, 2);
}

// A probe route that fails at once (a reply that is no HTTP, a connection closed unanswered) while
// the game answers commands between the probes: the game stays up, the probe at its 5 s, no line;
// once no command was answered since the previous probe left, the failed probe starts the outage.
TEST_F(VigiaPing, SondaQueFalhaEntreRespostasNaoDerruba) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  vivo = false;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    l.avancar(1.0);
    l.no_laco([this] { mc_resultado_comando(f, true, ""); });
    const int antes = sondas;
    ciclo(4.0);
    EXPECT_EQ(sondas, antes + 1);
    EXPECT_TRUE(MCV().mc_ok());
  }
  EXPECT_TRUE(diario.empty()) << diario[0];
  proxima_sonda_comeca_a_queda();
}

// A game of this computer that answered and then went for good: probed every half second for the
// first three minutes of the outage (a game being restarted is back by then), then every 5 s, so a
// game the streamer closed is not knocked on twice a second for the rest of the run.
TEST_F(VigiaPing, QuedaLongaVoltaAoPassoDe5s) {
  ciclo(3.0);
  ASSERT_TRUE(MCV().mc_ok());
  vivo = false;
  ciclo();
  ASSERT_FALSE(MCV().mc_ok());
  std::vector<double> pausas;
  for (double passado = 0.0; passado < 200.0;) {
    const auto falta = l.relogio->ate_o_proximo();
    ASSERT_TRUE(falta);
    pausas.push_back(*falta);
    passado += *falta;
    ciclo(*falta);
  }
  double ate = 0.0;
  for (std::size_t i = 0; i < pausas.size(); ++i) {
    // The outage counts from the probe that first failed, where `ate` starts.
    EXPECT_NEAR(pausas[i], ate <= 180.0 ? 0.5 : 5.0, 1e-6) << i << " at " << ate;
    ate += pausas[i];
  }
  EXPECT_EQ(pausas.back(), 5.0);
  vivo = true;
  ciclo(5.0);
  EXPECT_TRUE(MCV().mc_ok());
}

TEST_F(VigiaPing, JogoQueNuncaRespondeuNaoEscreveNada) {
  vivo = false;
  ja = false;
  for (int i = 0; i < 8; ++i) ciclo(i == 0 ? 3.0 : 5.0);
  EXPECT_TRUE(diario.empty());
  EXPECT_EQ(quedas, 0);
  ja = true;
  vivo = true;
  ciclo();
  EXPECT_TRUE(MCV().mc_ok());
  EXPECT_TRUE(diario.empty());
}

// The game folder's search and the unreadable log's line keep their pace as time passes: the
// computer's clock set back an hour holds neither off (a game opened meanwhile would go unseen, a
// log that stays unreadable untold, for that hour).
TEST(VigiaLog, BuscaEErroDeLeituraAtravessamUmAcertoDoRelogio) {
  teste::LacoManual l;
  apoio::PastaTemporaria t;
  MCV().zerar();
  std::vector<std::string> pasta;  // the diary's MC-PASTA lines
  FontesVigiaMC f;
  const json cfg = {{"pasta_logs_minecraft", (t.caminho() / "mc").string()}};
  f.cfg = [cfg] { return std::make_shared<const json>(cfg); };
  f.diario = [&pasta](std::string_view tag, std::string_view texto, bool, std::size_t) {
    if (tag == "MC-PASTA") pasta.emplace_back(texto);
  };
  f.diario_excecao = [](std::string_view onde) { ADD_FAILURE() << onde; };
  f.contar = [](std::string_view) {};
  f.escrever_problemas = [] {};
  f.no_bedrock = [] { return false; };
  f.ponte_com_jogo = [] { return false; };
  f.depois_da_sonda = [](const json&) {};
  // Until `pronto`, the loop takes back what the workers finished (a minute bounds a test gone wrong).
  auto esperar = [&l](const std::function<bool()>& pronto) {
    for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !pronto() && std::chrono::steady_clock::now() < ate;) {
      l.laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pronto();
  };
  nucleo::Tarefa tarefa = l.iniciar([f] { return vigia_mc_log(f); });
  l.avancar(1.5);  // the first search: nothing there
  ASSERT_TRUE(esperar([&] { return !pasta.empty(); }));
  EXPECT_EQ(pasta[0].rfind("NÃO achei a pasta de logs do Minecraft", 0), 0u) << pasta[0];
  // The game opens as the clock is set back: the next search, 2 s on, finds it.
  fs::create_directories(t.caminho() / "mc" / "logs");
  std::ofstream(t.caminho() / "mc" / "logs" / "latest.log") << "[10:00:00] [main/INFO]: Loading Minecraft\n";
  l.relogio->acertar_parede(-3600.0);
  l.avancar(2.0);
  EXPECT_TRUE(esperar([&] { return pasta.size() >= 2; }));
  ASSERT_GE(pasta.size(), 2u);
  EXPECT_EQ(pasta[1].rfind("pasta do Minecraft: ", 0), 0u) << pasta[1];
  // The log can no longer be read (a folder took its place): one line, and the next a minute on by
  // time as it passes, though the clock is set back an hour in between.
  const fs::path log = t.caminho() / "mc" / "logs" / "latest.log";
  fs::remove(log);
  fs::create_directory(log);
  auto erros = [&pasta] {
    return std::count_if(pasta.begin(), pasta.end(),
                         [](const std::string& p) { return p.rfind("não consegui ler o latest.log agora", 0) == 0; });
  };
  // Half a second, then the watch back at its pause.
  auto meio_segundo = [&] {
    l.avancar(0.5);
    esperar([&] { return l.relogio->pendentes() > 0; });
  };
  for (int i = 0; i < 40 && erros() == 0; ++i) meio_segundo();
  ASSERT_EQ(erros(), 1);
  const double primeiro = l.relogio->monotonico();
  l.relogio->acertar_parede(-3600.0);
  for (int i = 0; i < 140 && erros() == 1; ++i) meio_segundo();
  EXPECT_EQ(erros(), 2);
  // A minute on: the first line may have been seen one half-second step after it was written.
  EXPECT_GE(l.relogio->monotonico() - primeiro, 59.5);
  EXPECT_LT(l.relogio->monotonico() - primeiro, 70.0);
  tarefa.cancelar();
  l.laco.rodar_pendentes();
  MCV().zerar();
}

TEST(Pedidos, LinhaDoTempoETextos) {
  ped_limpar();
  ULT_CMDS.limpar();  // commands of tests run before this one in the same process
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  EXPECT_EQ(contexto_curto(), "nenhum pedido de bloco nem ação rodando ou recente");
  auto linhas = linha_do_tempo();
  ASSERT_EQ(linhas.size(), 6u);
  EXPECT_EQ(linhas[1], "   (nenhum)");
  auto a = ped_ini("BLOCO", "Bloco de ouro", "gold_block", "viewer1");
  manual->avancar(2.3);
  ped_fim(a, true);
  manual->avancar(0.6);
  const double r = manual->parede();
  EXPECT_EQ(_fmt_ped(*a, r), "BLOCO 'Bloco de ouro [gold_block]' de viewer1 (começou " + _hh(a->t0) +
                                 ", durou 2.3s, terminou 0.6s antes; ok)");
  EXPECT_EQ(contexto_curto(), "nada rodando; terminou há pouco: " + _fmt_ped(*a, r));
  auto b = ped_ini("ACAO", "Chuva", "", "");
  manual->avancar(2.0);
  EXPECT_EQ(_fmt_ped(*b, manual->parede()).substr(_fmt_ped(*b, manual->parede()).find(", ")),
            ", AINDA RODANDO (começou 2.0s antes))");
  EXPECT_NE(_fmt_ped(*b, manual->parede()).find("ACAO 'Chuva' de - ("), std::string::npos);
  ped_fim(b, std::string("erro"));
  EXPECT_NE(_fmt_ped(*b, manual->parede()).find("TERMINOU COM ERRO"), std::string::npos);
  // A command still waiting: the wall-clock time it left, and how long it has waited, whatever
  // the computer's clock was set to since.
  {
    const std::string cmd = "say esperando";
    const double saiu = manual->parede();
    const EsperaDoJogo espera(manual->monotonico(), cmd);
    manual->avancar(1.5);
    manual->acertar_parede(-600.0);
    const auto comandos = linha_do_tempo();
    const auto i = std::find(comandos.begin(), comandos.end(),
                             "comandos enviados ao Minecraft e SEM resposta agora (o que travou/derrubou pode estar aqui):");
    ASSERT_NE(i, comandos.end());
    ASSERT_NE(std::next(i), comandos.end());
    EXPECT_EQ(*std::next(i), "   desde " + _hh(saiu - 600.0) + " (1.5s): say esperando");
  }
  // A request running while the computer's clock is set, forward or back: still running, for the
  // time that passed.
  {
    auto c = ped_ini("BLOCO", "Pedra", "stone", "Ana");
    manual->avancar(1.5);
    for (const double passo : {45.0, -90.0}) {
      SCOPED_TRACE(passo);
      manual->acertar_parede(passo);
      const std::string agora = contexto_curto();
      EXPECT_EQ(agora.rfind("rodando agora: BLOCO 'Pedra [stone]' de Ana (começou ", 0), 0u) << agora;
      EXPECT_NE(agora.find(", AINDA RODANDO (começou 1.5s antes))"), std::string::npos) << agora;
    }
    ped_fim(c, true);
    manual->avancar(0.5);
    manual->acertar_parede(3600.0);
    EXPECT_NE(contexto_curto().find("durou 1.5s, terminou 0.5s antes; ok"), std::string::npos) << contexto_curto();
  }
  for (int i = 0; i < 81; ++i) ped_fim(ped_ini("BLOCO", "x", "", ""), false);
  EXPECT_EQ(PED().size(), 80u);
  EXPECT_NE(PED().front(), a);
  ped_limpar();
}

}  // namespace
