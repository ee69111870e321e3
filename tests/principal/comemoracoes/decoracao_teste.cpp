#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/comemoracoes/decoracao.hpp"
#include "principal/jogo/run_cmd.hpp"

namespace {

using json = nlohmann::ordered_json;
using pares::ModJogo;

// Drives the loop, the pool and the manual clock until `pronto`: time moves only when nothing else
// can happen, and then straight to the next timer. A worker hop in flight has no timer of its own,
// so it never makes time pass, and the spacing of the attempts is exactly the task's own pause.
void conduzir_exato(teste::LacoManual& m, const std::function<bool()>& pronto) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pronto()) {
    ASSERT_LT(std::chrono::steady_clock::now(), fim) << "a tarefa não terminou";
    if (m.laco.rodar_pendentes()) continue;
    if (teste::pools_ocupados() || plataforma::http_no_laco_em_andamento()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    if (m.laco.rodar_pendentes()) continue;
    if (auto falta = m.relogio->ate_o_proximo()) {
      m.relogio->avancar(*falta);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  m.laco.rodar_pendentes();
}

// Runs `fazer` as a task to its end on the exact driver.
void rodar_exato(teste::LacoManual& m, std::function<nucleo::awaitable<void>()> fazer) {
  nucleo::Tarefa t = m.iniciar(std::move(fazer));
  conduzir_exato(m, [&] { return t.terminou(); });
}

struct Quieto {
  principal::RespostaQuieta r;
  std::vector<double> tempos;  // simulated time of each attempt's arrival
  double fim = 0;              // simulated time when the send ended
};

// Runs one quiet send against the fake mod, recording when each attempt arrived.
Quieto quieto(ModJogo& mod, const std::string& cmd, int tentativas, bool ignorar = false) {
  teste::LacoManual m;
  auto tempos = std::make_shared<std::vector<double>>();
  auto mtx = std::make_shared<std::mutex>();
  mod.responder_com([tempos, mtx](const std::string&) -> std::optional<pares::Resposta> {
    std::lock_guard lk(*mtx);
    tempos->push_back(nucleo::relogio().monotonico());
    return std::nullopt;
  });
  json cfg = {{"minecraft_api", mod.base()}, {"jogador", "J"}};
  Quieto q;
  rodar_exato(m, [&]() -> nucleo::awaitable<void> { q.r = co_await principal::_mc_quiet(std::make_shared<const json>(cfg), cmd, ignorar, tentativas); });
  q.fim = m.relogio->monotonico();
  std::lock_guard lk(*mtx);
  q.tempos = *tempos;
  return q;
}

TEST(MCQuiet, TabelaDeTentativas) {
  struct Caso {
    const char* nome;
    std::function<void(ModJogo&)> roteiro;
    int tentativas;
    bool ignorar;
    std::size_t envios;
    std::string texto_inicio;
    bool entregue;
    int falhos;
  };
  const std::vector<Caso> casos = {
      {"ocupado 3x", [](ModJogo& m) { m.padrao(ModJogo::texto("busy", 503)); }, 3, false, 3, "HTTP 503", false, 1},
      {"ocupado 3x ignorado", [](ModJogo& m) { m.padrao(ModJogo::texto("busy", 503)); }, 3, true, 3, "HTTP 503", false, 0},
      {"429 tenta de novo", [](ModJogo& m) { m.padrao(ModJogo::texto("", 429)); }, 2, false, 2, "HTTP 429", false, 1},
      {"tentativas 0", [](ModJogo& m) { m.padrao(ModJogo::texto("busy", 503)); }, 0, false, 1, "HTTP 503", false, 1},
      {"tentativas negativas", [](ModJogo& m) { m.padrao(ModJogo::texto("busy", 503)); }, -2, false, 1, "HTTP", false, 1},
      {"ocupado e depois ok",
       [](ModJogo& m) { m.responder("", ModJogo::texto("x", 500), 2); }, 4, false, 3, "OK", true, 0},
      {"SEM_JOGADOR", [](ModJogo& m) { m.padrao(ModJogo::texto("SEM_JOGADOR")); }, 3, false, 1, "SEM_JOGADOR", true, 0},
      {"TEMPO", [](ModJogo& m) { m.padrao(ModJogo::texto("TEMPO")); }, 3, false, 1, "TEMPO", true, 0},
      {"sem texto", [](ModJogo& m) { m.padrao(ModJogo::texto("")); }, 3, false, 1, "", true, 0},
      {"404 nao repete mas falha", [](ModJogo& m) { m.padrao(ModJogo::texto("nao", 404)); }, 3, false, 1, "HTTP 404", true, 1},
      {"benigno com Unknown", [](ModJogo& m) { m.padrao(ModJogo::texto("Unknown bossbar tf:x")); }, 3, false, 1, "Unknown", true, 0},
      {"Incorrect sem marcador", [](ModJogo& m) { m.padrao(ModJogo::texto("Incorrect argument")); }, 3, false, 1, "Incorrect", true, 1},
      {"ocupado mas benigno", [](ModJogo& m) { m.padrao(ModJogo::texto("nothing changed", 503)); }, 3, false, 1, "HTTP 503", true, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ModJogo mod;
    c.roteiro(mod);
    teste::ContagemGravada cont;
    Quieto q = quieto(mod, "bossbar set tf:x visible true", c.tentativas, c.ignorar);
    EXPECT_EQ(mod.textos().size(), c.envios);
    EXPECT_EQ(q.r.texto.rfind(c.texto_inicio, 0), 0u) << q.r.texto;
    EXPECT_EQ(q.r.entregue, c.entregue);
    EXPECT_EQ(cont.quantos("cmd_total"), 1);
    EXPECT_EQ(cont.quantos("cmd_falho"), c.falhos);
    EXPECT_EQ(*cont.evento, 1);
    // Attempts 0.3 s apart, no pause after the last one.
    for (std::size_t i = 1; i < q.tempos.size(); ++i) EXPECT_NEAR(q.tempos[i] - q.tempos[i - 1], 0.3, 1e-9);
    EXPECT_NEAR(q.fim - q.tempos.front(), 0.3 * static_cast<double>(q.tempos.size() - 1), 1e-9);
  }
}

TEST(MCQuiet, ErrosDoCanalSaoRepetidosEViramTexto) {
  struct Caso {
    std::string erro;
    int tentativas;
    std::size_t envios;
    int falhos;
  } casos[] = {{"timed out", 2, 2, 1}, {"a barra nada mudou", 3, 1, 0}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.erro);
    auto n = std::make_shared<std::atomic<int>>(0);
    principal::definir_enviador_quiet([n, e = c.erro](const json&, const std::string&) -> std::string {
      ++*n;
      throw std::runtime_error(e);
    });
    teste::ContagemGravada cont;
    teste::LacoManual m;
    principal::RespostaQuieta r;
    json cfg = {{"jogador", "J"}};
    double t0 = m.relogio->monotonico();
    rodar_exato(m, [&]() -> nucleo::awaitable<void> { r = co_await principal::_mc_quiet(std::make_shared<const json>(cfg), "bossbar x", false, c.tentativas); });
    principal::definir_enviador_quiet(nullptr);
    EXPECT_EQ(r.texto, c.erro);
    EXPECT_FALSE(r.entregue);
    EXPECT_EQ(static_cast<std::size_t>(n->load()), c.envios);
    EXPECT_EQ(cont.quantos("cmd_falho"), c.falhos);
    EXPECT_NEAR(m.relogio->monotonico() - t0, 0.3 * static_cast<double>(c.envios - 1), 1e-9);
  }
}

// A celebration's command counts among the waiting commands while the game has it: a game that
// freezes while only celebrations go out is told by their wait, as by the runner's.
TEST(MCQuiet, ComandoQueEsperaContaEntreAsEsperas) {
  std::vector<std::pair<double, std::string>> vistos;
  principal::definir_enviador_quiet([&vistos](const json&, const std::string&) -> std::string {
    for (const auto& [k, v] : principal::em_voo()) vistos.push_back(v);
    return "OK";
  });
  int saidas = 0;
  principal::comando_saiu.ligar([&saidas] { ++saidas; });
  teste::LacoManual m;
  principal::RespostaQuieta r;
  const json cfg = {{"jogador", "J"}};
  const double antes = m.relogio->monotonico();
  rodar_exato(m, [&]() -> nucleo::awaitable<void> { r = co_await principal::_mc_quiet(std::make_shared<const json>(cfg), "bossbar set b visible false", false, 1); });
  principal::definir_enviador_quiet(nullptr);
  principal::comando_saiu.desligar();
  EXPECT_TRUE(r.entregue);
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos[0].second, "bossbar set b visible false");
  EXPECT_GE(vistos[0].first, antes);
  EXPECT_EQ(saidas, 1);
  EXPECT_TRUE(principal::em_voo().empty());
}

// A closed game: nothing delivered, and each refused connection is news for the game watch, as an
// answer is, from this road as from the runner's.
TEST(MCQuiet, JogoFechadoNaoEntrega) {
  std::vector<bool> vistos;
  principal::jogo_mostrou.ligar([&vistos](bool respondeu, const std::string&, double) { vistos.push_back(respondeu); });
  struct Desligar {
    ~Desligar() { principal::jogo_mostrou.desligar(); }
  } desligar;
  json cfg = {{"minecraft_api", "http://127.0.0.1:" + std::to_string(pares::porta_livre())}, {"jogador", "J"}};
  teste::LacoManual m;
  principal::RespostaQuieta r{"x", true};
  teste::rodar(m, [&]() -> nucleo::awaitable<void> { r = co_await principal::_mc_quiet(std::make_shared<const json>(cfg), "say oi", true, 2); });
  EXPECT_FALSE(r.entregue);
  EXPECT_FALSE(r.texto.empty());
  EXPECT_EQ(vistos, (std::vector<bool>{false, false}));
  ModJogo mod;
  cfg["minecraft_api"] = mod.base();
  teste::rodar(m, [&]() -> nucleo::awaitable<void> { r = co_await principal::_mc_quiet(std::make_shared<const json>(cfg), "say oi", true, 2); });
  EXPECT_TRUE(r.entregue);
  EXPECT_EQ(vistos, (std::vector<bool>{false, false, true}));
}

// A game that holds every decoration command (frozen) holds at most three threads: the rest of a
// burst waits its turn in line, and each one is sent once the game answers again.
TEST(MCQuiet, JogoParadoSeguraNoMaximoTresTrabalhadores) {
  std::mutex mx;
  std::condition_variable cv;
  int dentro = 0, maximo = 0, enviados = 0;
  bool soltar = false;
  principal::definir_enviador_quiet([&](const json&, const std::string&) -> std::string {
    std::unique_lock lk(mx);
    maximo = std::max(maximo, ++dentro);
    cv.notify_all();
    cv.wait(lk, [&] { return soltar; });
    --dentro;
    ++enviados;
    return "";
  });
  teste::LacoManual m;
  json cfg = {{"jogador", "J"}};
  std::vector<nucleo::Tarefa> tarefas;
  for (int i = 0; i < 8; ++i)
    tarefas.push_back(m.iniciar([&cfg, i]() -> nucleo::awaitable<void> {
      co_await principal::_mc_quiet(std::make_shared<const json>(cfg), "bossbar set b" + std::to_string(i) + " name x", true, 1);
    }));
  {
    std::unique_lock lk(mx);
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dentro < 3 && std::chrono::steady_clock::now() < fim) {
      lk.unlock();
      m.laco.rodar_pendentes();
      lk.lock();
      cv.wait_for(lk, std::chrono::milliseconds(10), [&] { return dentro >= 3; });
    }
    ASSERT_EQ(dentro, 3);
  }
  // The others wait in line: none reaches a thread of its own.
  for (int i = 0; i < 20; ++i) m.laco.rodar_pendentes();
  {
    std::lock_guard lk(mx);
    EXPECT_EQ(maximo, 3);
    EXPECT_EQ(principal::pool_enfeites().na_fila(), 5u);
    EXPECT_LE(principal::pool_enfeites().threads(), 3u);
    soltar = true;
  }
  cv.notify_all();
  conduzir_exato(m, [&] {
    for (auto& t : tarefas)
      if (!t.terminou()) return false;
    return true;
  });
  principal::definir_enviador_quiet(nullptr);
  std::lock_guard lk(mx);
  EXPECT_EQ(enviados, 8);
  EXPECT_EQ(maximo, 3);
}

TEST(MostrarTitulo, OrdemEstritaMesmoComFalha) {
  teste::ExecutorGravador ex;
  ex.duracao = 0.1;
  ex.sem_resposta = "title J title";  // the title fails: the last subtitle still goes
  teste::LacoManual m;
  json cfg = {{"jogador", "J"}, {"segundos_titulo_bloco", 1}};
  teste::rodar(m, [&]() -> nucleo::awaitable<void> { co_await principal::mostrar_titulo(std::make_shared<const json>(cfg), "{\"text\": \"T\"}", "{\"text\": \"S\"}"); });
  const auto& c = *ex.chamadas;
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].cmd, "title J times 5 10 15");
  EXPECT_EQ(c[1].cmd, "title J subtitle {\"text\": \"S\"}");
  EXPECT_EQ(c[2].cmd, "title J title {\"text\": \"T\"}");
  EXPECT_EQ(c[3].cmd, "title J subtitle {\"text\": \"S\"}");
  EXPECT_LT(c[1].inicio, c[0].fim);  // the first two together
  EXPECT_GE(c[2].inicio, std::max(c[0].fim, c[1].fim));
  EXPECT_GE(c[3].inicio, c[2].fim);
  for (const auto& ch : c) EXPECT_EQ(ch.retries, 1);
}

TEST(MostrarTitulo, TempoInvalidoFalhaAntesDeEnviar) {
  teste::ExecutorGravador ex;
  teste::LacoManual m;
  for (json cfg : {json{{"jogador", "J"}, {"segundos_titulo_bloco", "cinco"}}, json{{"segundos_titulo_bloco", 5}}}) {
    nucleo::Tarefa t = teste::rodar(m, [&]() -> nucleo::awaitable<void> { co_await principal::mostrar_titulo(std::make_shared<const json>(cfg), "a", "b"); });
    EXPECT_TRUE(t.falha());
  }
  EXPECT_TRUE(ex.chamadas->empty());
}

}  // namespace
