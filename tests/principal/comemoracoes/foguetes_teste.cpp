#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "principal/comemoracoes/foguetes.hpp"

namespace {

using json = nlohmann::ordered_json;

const nucleo::Regex& FOGUETE() {
  static const nucleo::Regex re(
      R"(execute at J run summon minecraft:firework_rocket ~ ~8 ~ \{LifeTime:25,Motion:\[(-?\d\.\d{1,3})d,0\.0d,)"
      R"((-?\d\.\d{1,3})d\],FireworksItem:\{id:"minecraft:firework_rocket",Count:1b,tag:\{Fireworks:\{Flight:1b,)"
      R"(Explosions:\[\{Type:(\d)b,Flicker:1b,Colors:\[I;(\d+)\],FadeColors:\[I;(\d+)\]\}\]\}\}\}\})");
  return re;
}

std::vector<teste::ExecutorGravador::Chamada> lancar(const json& cfg, long long n, std::uint64_t semente) {
  teste::ExecutorGravador ex;
  teste::LacoManual m;
  principal::semear_foguetes(semente);
  teste::rodar(m, [&]() -> nucleo::awaitable<void> { co_await principal::lancar_foguetes(std::make_shared<const json>(cfg), n); });
  return *ex.chamadas;
}

TEST(Foguetes, ComandosDentroDasFaixasEIguaisParaAMesmaSemente) {
  json cfg = {{"jogador", "J"}};
  auto a = lancar(cfg, 3, 42);
  ASSERT_EQ(a.size(), 3u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto m = FOGUETE().fullmatch(a[i].cmd);
    ASSERT_TRUE(m) << a[i].cmd;
    for (int g : {1, 2}) {
      double v = std::stod(m->grupo(g));
      EXPECT_LE(std::abs(v), 0.02) << a[i].cmd;
    }
    EXPECT_NE(m->grupo(3), "3");
    for (int g : {4, 5}) {
      int cor = std::stoi(m->grupo(g));
      EXPECT_NE(std::find(principal::CORES_FOGUETE.begin(), principal::CORES_FOGUETE.end(), cor),
                principal::CORES_FOGUETE.end());
    }
    EXPECT_EQ(a[i].retries, 0);
  }
  // One after another, 5 ms apart, no pause after the last.
  // (the test loop moves its clock in 10 ms steps)
  for (int i : {1, 2}) {
    EXPECT_GE(a[i].inicio - a[i - 1].inicio, 0.005 - 1e-9);
    EXPECT_LE(a[i].inicio - a[i - 1].inicio, 0.0101);
  }
  auto b = lancar(cfg, 3, 42);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a[i].cmd, b[i].cmd);
  EXPECT_NE(lancar(cfg, 1, 7)[0].cmd, lancar(cfg, 1, 8)[0].cmd);
}

TEST(Foguetes, SorteioCobreCoresEFormasSemOCreeper) {
  std::mt19937_64 g(1);
  std::set<int> formas, cores;
  for (int i = 0; i < 2000; ++i) {
    auto f = principal::sortear_foguete(g);
    formas.insert(f.forma);
    cores.insert(f.cor);
    cores.insert(f.esmaecer);
    EXPECT_LE(std::abs(f.x), 0.02);
    EXPECT_LE(std::abs(f.z), 0.02);
    EXPECT_DOUBLE_EQ(f.x, nucleo::arredondar(f.x, 3));
  }
  EXPECT_EQ(formas, (std::set<int>{0, 1, 2, 4}));
  EXPECT_EQ(cores.size(), principal::CORES_FOGUETE.size());
  principal::Foguete f{0.013, -0.0, 4, 11743532, 2437522};
  EXPECT_EQ(principal::dados_foguete(f),
            "{LifeTime:25,Motion:[0.013d,0.0d,-0.0d],FireworksItem:{id:\"minecraft:firework_rocket\",Count:1b,"
            "tag:{Fireworks:{Flight:1b,Explosions:[{Type:4b,Flicker:1b,Colors:[I;11743532],FadeColors:[I;2437522]}]}}}}");
}

TEST(Foguetes, AlturaLimitada) {
  struct Caso {
    json v;
    int altura;
  } casos[] = {{3, 6}, {100, 40}, {12.7, 12}, {"12", 12}, {"doze", 8}, {"12.5", 8}, {nullptr, 8}, {-5, 6}};
  for (const auto& c : casos) EXPECT_EQ(principal::altura_foguetes(json{{"foguetes_altura", c.v}}), c.altura) << c.v;
  EXPECT_EQ(principal::altura_foguetes(json::object()), 8);
}

TEST(Foguetes, DesligadosZeroPausaEIntervaloInvalido) {
  EXPECT_TRUE(lancar(json{{"jogador", "J"}, {"foguetes", false}}, 3, 1).empty());
  EXPECT_TRUE(lancar(json{{"jogador", "J"}}, 0, 1).empty());
  EXPECT_TRUE(lancar(json::object(), -1, 1).empty());  // nothing read when nothing is launched
  for (json ms : {json(0), json(-10)}) {
    auto c = lancar(json{{"jogador", "J"}, {"foguetes_intervalo_ms", ms}}, 3, 1);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].inicio, c[2].inicio);
  }
  teste::ExecutorGravador ex;
  teste::LacoManual m;
  json cfg = {{"jogador", "J"}, {"foguetes_intervalo_ms", "rapido"}};
  auto t = teste::rodar(m, [&]() -> nucleo::awaitable<void> { co_await principal::lancar_foguetes(std::make_shared<const json>(cfg), 2); });
  EXPECT_TRUE(t.falha());
  EXPECT_TRUE(ex.chamadas->empty());
}

TEST(Compartilhar, UmDeCadaVezNoMaximoVinteComIntervalo) {
  teste::ExecutorGravador ex;
  ex.duracao = 0.1;
  teste::LacoManual m;
  auto cfg = std::make_shared<json>(json{{"jogador", "J"}});
  principal::Palco palco = teste::palco_de(cfg);
  std::vector<nucleo::Tarefa> tarefas;
  for (int i = 0; i < 21; ++i)
    tarefas.push_back(m.iniciar([palco]() -> nucleo::awaitable<void> { co_await principal::comemorar_compartilhamento(palco, 1); }));
  EXPECT_EQ(principal::compartilhamentos_na_fila(), 20);
  teste::conduzir(m, [&] { return std::all_of(tarefas.begin(), tarefas.end(), [](auto& t) { return t.terminou(); }); });
  const auto& c = *ex.chamadas;
  ASSERT_EQ(c.size(), 20u);
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_GE(c[i].inicio - c[i - 1].fim, 0.2 - 1e-9);
  EXPECT_EQ(principal::compartilhamentos_na_fila(), 0);

  // Accepted again once the line is short; a failing share releases the lock and its place.
  cfg->operator[]("foguetes_intervalo_ms") = "x";
  auto falha = teste::rodar(m, [palco]() -> nucleo::awaitable<void> { co_await principal::comemorar_compartilhamento(palco, 2); });
  EXPECT_TRUE(falha.falha());
  EXPECT_EQ(principal::compartilhamentos_na_fila(), 0);
  cfg->erase("foguetes_intervalo_ms");
  teste::rodar(m, [palco]() -> nucleo::awaitable<void> { co_await principal::comemorar_compartilhamento(palco, 1); });
  EXPECT_EQ(c.size(), 21u);
}

}  // namespace
