/*
 * Drives the boss bar notices against a fake game and checks the exact commands and their
 * simulated times. A bar's first notice sets it up, then shows it, waits and hides it; while the
 * bar stays ready, later notices only rename, show and hide. The tests then break single steps,
 * with busy replies, a bar the game no longer knows, a cancelled wait or a failed list, and check
 * what is repeated and what state is left. Ready and visible flags are shared by the process, so
 * the fixture clears them before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/comemoracoes/barras.hpp"

namespace {

using json = nlohmann::ordered_json;
using pares::ModJogo;

// Tolerance in seconds, far below the 1 s that the shortest notice lasts, so a wrong duration
// still fails.
constexpr double ESTAMPA_S = 0.2;

struct Barras : ::testing::Test {
  ModJogo mod;
  teste::LacoManual m;
  std::shared_ptr<json> cfg = std::make_shared<json>(json{{"minecraft_api", mod.base()}, {"jogador", "J"}});
  // Simulated time at which each command reached the fake game. The driver may step the clock by
  // 0.01 s between a command's leaving and its request being under way (more on a slow machine),
  // so a stamp can run a few steps late: spans are compared within ESTAMPA_S.
  std::shared_ptr<std::vector<std::pair<std::string, double>>> chegadas =
      std::make_shared<std::vector<std::pair<std::string, double>>>();
  std::shared_ptr<std::mutex> mtx = std::make_shared<std::mutex>();

  void SetUp() override {
    principal::_barras_esquecer();
    // The hook holds its own references: mod is declared first and so destroyed last, after the
    // fixture's chegadas and mtx are gone.
    auto c = chegadas;
    auto x = mtx;
    mod.responder_com([c, x](const std::string& cmd) -> std::optional<pares::Resposta> {
      std::lock_guard lk(*x);
      c->emplace_back(cmd, nucleo::relogio().monotonico());
      // No reply from the hook lets the fake game answer as scripted, so recording does not
      // disturb the replies a test sets up.
      return std::nullopt;
    });
  }
  void TearDown() override { principal::_barras_esquecer(); }

  // Only starts the task; the caller has to drive the loop, as ate_fim does. Without seg, the time
  // comes from the segundos_aviso_topo setting.
  nucleo::Tarefa aviso(std::string tipo, std::optional<double> seg = 1.0, std::string nome = "Ana") {
    auto c = cfg;
    return m.iniciar([c, tipo, seg, nome]() -> nucleo::awaitable<void> {
      co_await principal::mostrar_topo(c, nome, "mandou uma Rosa", "yellow", "gold", tipo, seg);
    });
  }
  void ate_fim(const nucleo::Tarefa& t) { teste::conduzir(m, [&] { return t.terminou(); }); }
  std::vector<std::string> enviados() { return mod.textos(); }
  // Time of the given arrival of exactly this command, counted from 0, so 1 means the second one.
  // It is -1 while that arrival has not happened, which lets a test poll for it.
  double quando(const std::string& cmd, int ocorrencia = 0) {
    std::lock_guard lk(*mtx);
    for (auto& [c, t] : *chegadas)
      if (c == cmd && ocorrencia-- == 0) return t;
    return -1;
  }
};

// The full set-up of a bar. The name is set again after the add because the game refuses to add a
// bar that already exists and would keep its old name.
std::vector<std::string> montagem(const std::string& id, const std::string& nome, const std::string& cor) {
  return {"bossbar add " + id + " " + nome, "bossbar set " + id + " name " + nome, "bossbar set " + id + " players J",
          "bossbar set " + id + " color " + cor, "bossbar set " + id + " value 100"};
}

// The three set-up commands sent together may arrive in any order.
void espera_montagem(const std::vector<std::string>& v, std::size_t de, const std::string& id, const std::string& nome,
                     const std::string& cor) {
  auto esp = montagem(id, nome, cor);
  // Leaves only this helper when commands are missing, which keeps the indexing below within the
  // list.
  ASSERT_GE(v.size(), de + 5);
  EXPECT_EQ(v[de], esp[0]);
  EXPECT_EQ(v[de + 1], esp[1]);
  std::vector<std::string> juntos(v.begin() + de + 2, v.begin() + de + 5), e(esp.begin() + 2, esp.end());
  std::sort(juntos.begin(), juntos.end());
  std::sort(e.begin(), e.end());
  EXPECT_EQ(juntos, e);
}

TEST_F(Barras, PrimeiroAvisoMontaDepoisSoRenomeiaMostraEEsconde) {
  const std::string nome = principal::nome_do_aviso("Ana", "mandou uma Rosa", "gold");
  EXPECT_EQ(nome, R"([{"text": "Ana", "bold": true, "color": "gold"}, {"text": "  mandou uma Rosa", "color": "white"}])");
  ate_fim(aviso("presente", 2.5));
  auto v = enviados();
  // Five set-up commands, the show and the hide.
  ASSERT_EQ(v.size(), 7u);
  espera_montagem(v, 0, "tf:presente", nome, "yellow");
  EXPECT_EQ(v[5], "bossbar set tf:presente visible true");
  EXPECT_EQ(v[6], "bossbar set tf:presente visible false");
  EXPECT_NEAR(quando(v[6]) - quando(v[5]), 2.5, ESTAMPA_S);
  EXPECT_TRUE(principal::barra_pronta("presente"));
  EXPECT_FALSE(principal::barra_visivel("presente"));

  mod.limpar();
  ate_fim(aviso("gift"));  // any kind but "seguir" is the gift bar
  EXPECT_EQ(enviados(), (std::vector<std::string>{"bossbar set tf:presente name " + nome,
                                                 "bossbar set tf:presente visible true",
                                                 "bossbar set tf:presente visible false"}));
  mod.limpar();
  (*cfg)["jogador"] = "Outro";  // another player: full set-up again
  // The kind is compared with its case, so "SEGUIR" is not "seguir" and lands on the gift bar.
  // That bar was ready, but for the player before.
  ate_fim(aviso("SEGUIR"));
  auto w = enviados();
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(w[0].rfind("bossbar add tf:presente", 0), 0u);
  EXPECT_NE(std::find(w.begin(), w.end(), "bossbar set tf:presente players Outro"), w.end());
}

TEST_F(Barras, DuracaoMinimaDeUmSegundo) {
  // Times under 1 s are raised to 1, whether they come from the caller or from the setting. With
  // neither given, the notice lasts 4 s, and numeric text such as "3" is accepted.
  struct Caso {
    std::optional<double> seg;
    json cfg_seg;
    double esperado;
  } casos[] = {{0.0, nullptr, 1}, {-3.0, nullptr, 1}, {0.2, nullptr, 1}, {std::nullopt, nullptr, 4},
               {std::nullopt, 0.5, 1}, {std::nullopt, "3", 3}};
  // Arrivals pile up over the cases, so case k is measured on the show and hide with index k.
  int k = 0;
  for (const auto& c : casos) {
    if (c.cfg_seg.is_null())
      cfg->erase("segundos_aviso_topo");
    else
      (*cfg)["segundos_aviso_topo"] = c.cfg_seg;
    ate_fim(aviso("seguir", c.seg));
    EXPECT_NEAR(quando("bossbar set tf:seguir visible false", k) - quando("bossbar set tf:seguir visible true", k),
                c.esperado, ESTAMPA_S);
    ++k;
  }
}

TEST_F(Barras, ShowPerdidoRefazABarraEHidePerdidoFicaParaOVigia) {
  // A show gets four tries, and all are used up here, so the bar is set up again and the fifth
  // show gets through. The hide gets two tries and loses both.
  mod.responder("bossbar set tf:seguir visible true", ModJogo::texto("busy", 503), 4);
  mod.responder("bossbar set tf:seguir visible false", ModJogo::texto("busy", 503), 2);
  ate_fim(aviso("seguir"));
  auto v = enviados();
  const std::string mostrar = "bossbar set tf:seguir visible true";
  EXPECT_EQ(std::count(v.begin(), v.end(), mostrar), 5);  // 4 lost, then one after the new set-up
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& s) { return s.rfind("bossbar add", 0) == 0; }), 2);
  EXPECT_EQ(std::count(v.begin(), v.end(), "bossbar set tf:seguir visible false"), 2);
  // The bar is still on screen, and the flag must say so, since the watcher goes by it to know
  // what to hide.
  EXPECT_TRUE(principal::barra_visivel("seguir"));

  // The watcher hides it within 3 s and then stays quiet.
  principal::Palco palco = teste::palco_de(cfg);
  nucleo::Tarefa vigia = m.iniciar([palco]() -> nucleo::awaitable<void> { co_await principal::vigia_barras(palco); });
  const double t0 = m.relogio->monotonico();
  teste::conduzir(m, [&] { return !principal::barra_visivel("seguir"); });
  // 3 s for the watcher's round, plus a margin for the driver's small clock steps.
  EXPECT_LE(m.relogio->monotonico() - t0, 3.1);
  mod.limpar();
  // Long enough for two more rounds of 3 s. Waiting for idle pools afterwards makes sure a command
  // still under way would be counted.
  m.avancar(7.0);
  teste::conduzir(m, [] { return !teste::pools_ocupados(); });
  EXPECT_TRUE(enviados().empty());
  // The watcher is stopped and driven to its end, so that it does not run on past this test.
  vigia.cancelar();
  ate_fim(vigia);
}

TEST_F(Barras, RenomearDesconhecidaMontaDeNovoEEsconderDesconhecidaDesfazPronta) {
  ate_fim(aviso("presente"));
  mod.limpar();
  // Only the first rename gets this reply, as if the game had lost the bar. The notice then falls
  // back to the full set-up instead of showing a bar that is not there.
  mod.responder("bossbar set tf:presente name", ModJogo::texto("Unknown bossbar tf:presente"), 1);
  ate_fim(aviso("presente"));
  auto v = enviados();
  ASSERT_EQ(v.size(), 8u);  // rename, set-up (5), show, hide
  espera_montagem(v, 1, "tf:presente", principal::nome_do_aviso("Ana", "mandou uma Rosa", "gold"), "yellow");

  mod.responder("bossbar set tf:presente visible false", ModJogo::texto("Unknown bossbar tf:presente"));
  ate_fim(aviso("presente"));
  // An unknown bar is as good as hidden, so the visible flag drops. The ready flag drops too,
  // which sends the next notice through the full set-up.
  EXPECT_FALSE(principal::barra_pronta("presente"));
  EXPECT_FALSE(principal::barra_visivel("presente"));  // benign: it was delivered
}

TEST_F(Barras, AvisoCanceladoNaEsperaAindaEscondeABarra) {
  nucleo::Tarefa t = aviso("seguir", 30.0);
  // The show must have been answered too (pool idle), so the task is in its wait when cancelled;
  // a slow build could otherwise cancel it while the show is still under way.
  teste::conduzir(m, [&] {
    return quando("bossbar set tf:seguir visible true") >= 0 && !teste::pools_ocupados();
  });
  // The cancel arrives 1 s into a wait of 30 s.
  m.avancar(1.0);
  t.cancelar();
  ate_fim(t);
  // The cancellation still reaches whoever watches the task; the hide is sent on the way out and
  // does not swallow it.
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
  auto v = enviados();
  EXPECT_EQ(v.back(), "bossbar set tf:seguir visible false");
  EXPECT_FALSE(principal::barra_visivel("seguir"));
}

TEST_F(Barras, AvisosDoMesmoTipoEmFilaETiposDiferentesJuntos) {
  nucleo::Tarefa a = aviso("presente", 2.0, "Primeiro");
  nucleo::Tarefa b = aviso("presente", 2.0, "Segundo");
  nucleo::Tarefa c = aviso("seguir", 2.0, "Seguidor");
  teste::conduzir(m, [&] { return a.terminou() && b.terminou() && c.terminou(); });
  auto segundo = quando("bossbar set tf:presente name " + principal::nome_do_aviso("Segundo", "mandou uma Rosa", "gold"));
  // Both gift notices share one bar, so the second may rename it only after the first has hidden
  // it; earlier, it would overwrite a name still on screen.
  EXPECT_GE(segundo, quando("bossbar set tf:presente visible false", 0));
  // The follow bar has its own queue and is up before the first gift notice ends.
  EXPECT_LT(quando("bossbar set tf:seguir visible true"), quando("bossbar set tf:presente visible false", 0));
}

TEST_F(Barras, PreparacaoRemoveAsVelhasEDeixaAsFixasProntas) {
  mod.responder("bossbar list",
                ModJogo::texto("There are 5 custom bossbars: [tf:seguir], [tf:presente], [tf:velha_1], [outra:x]"));
  teste::rodar(m, [p = teste::palco_de(cfg)]() -> nucleo::awaitable<void> { co_await principal::preparar_barras(p); });
  auto v = enviados();
  std::vector<std::string> remocoes;
  for (auto& s : v)
    if (s.rfind("bossbar remove", 0) == 0) remocoes.push_back(s);
  std::sort(remocoes.begin(), remocoes.end());
  // Of the listed bars, only the tf: one that is not fixed is removed, and outra:x is left alone.
  // tf:aviso is removed although the list does not name it.
  EXPECT_EQ(remocoes, (std::vector<std::string>{"bossbar remove tf:aviso", "bossbar remove tf:velha_1"}));
  EXPECT_EQ(v.front(), "bossbar list");
  EXPECT_EQ(v.back(), "bossbar list");
  const std::string vazio = R"({"text": " "})";
  // Positions follow from the order: the list at 0, two removals at 1 and 2, the first set-up at 3
  // to 7 and its hide at 8, the second at 9 to 13 and its hide at 14, then the closing list.
  espera_montagem(v, 3, "tf:seguir", vazio, "green");
  EXPECT_EQ(v[8], "bossbar set tf:seguir visible false");
  espera_montagem(v, 9, "tf:presente", vazio, "yellow");
  EXPECT_EQ(v[14], "bossbar set tf:presente visible false");
  EXPECT_TRUE(principal::barra_pronta("seguir"));
  EXPECT_TRUE(principal::barra_pronta("presente"));

  // The first notice after a good preparation takes the short way.
  mod.limpar();
  ate_fim(aviso("seguir"));
  // Rename, show and hide, with no set-up.
  EXPECT_EQ(enviados().size(), 3u);
}

TEST_F(Barras, PreparacaoParaSeAListaFalha) {
  auto outros = std::make_shared<std::atomic<int>>(0);
  // Replaces the road to the game: the list fails and anything else is counted.
  principal::definir_enviador_quiet([outros](const json&, const std::string& cmd) -> std::string {
    if (cmd == "bossbar list") throw std::runtime_error("connection refused");
    ++*outros;
    return "OK";
  });
  teste::rodar(m, [p = teste::palco_de(cfg)]() -> nucleo::awaitable<void> { co_await principal::preparar_barras(p); });
  // The replacement is global, so it is taken out before later tests send anything.
  principal::definir_enviador_quiet(nullptr);
  // Without the list, preparation stops: it removes nothing, builds nothing, and leaves the bars
  // not ready.
  EXPECT_EQ(outros->load(), 0);
  EXPECT_FALSE(principal::barra_pronta("seguir"));
}

}  // namespace
