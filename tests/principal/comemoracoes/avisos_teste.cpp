/*
 * Checks how long a notice stays up, whether it goes out as a title or as a boss bar, and what a
 * new follower or a drop sends to the game. Titles, chat, sounds and rockets are caught by a
 * recording runner, while bar commands go to a fake game, so a test can tell the two roads apart.
 * Tasks run on a manually driven loop with simulated time. Bar state is shared by the whole
 * process and is cleared around the cases that use it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/comemoracoes/avisos.hpp"
#include "principal/comemoracoes/barras.hpp"

namespace {

using json = nlohmann::ordered_json;

TEST(SegundosDoAviso, EncurtaComAFila) {
  // With a base of 4 s, up to 2 waiting notices keep the full time, 3 to 7 halve it to 2 s, and 8
  // or more bring it to 1 s. The halved time has a floor of 1.5 s, so a base of 1 s gets longer
  // with 3 waiting: 0.5 is raised to 1.5.
  struct Caso {
    json base;
    std::size_t esperando;
    double segundos;
  } casos[] = {{4, 0, 4.0},  {4, 2, 4.0},  {4, 3, 2.0},  {4, 7, 2.0}, {4, 8, 1.0},
               {4, 50, 1.0}, {1, 0, 1.0},  {1, 3, 1.5},  {1, 7, 1.5}, {2, 5, 1.5},
               {"6", 4, 3.0}, {nullptr, 0, 4.0}};
  for (const auto& c : casos) {
    // A null base means the setting is absent, which gives the default of 4 s. Numeric text such
    // as "6" is accepted: halved for 4 waiting, it gives 3 s.
    json cfg = c.base.is_null() ? json::object() : json{{"segundos_aviso_topo", c.base}};
    EXPECT_DOUBLE_EQ(principal::segundos_do_aviso(cfg, c.esperando), c.segundos) << c.base << " " << c.esperando;
  }
  EXPECT_ANY_THROW(principal::segundos_do_aviso(json{{"segundos_aviso_topo", "quatro"}}, 0));
}

TEST(MostrarAviso, TituloEmQualquerCaixaSenaoTopo) {
  struct Caso {
    json modo;
    bool titulo;
  } casos[] = {{"titulo", true}, {"TITULO", true}, {"Titulo", true}, {"topo", false}, {"", false}, {"barra", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo.dump());
    pares::ModJogo mod;
    teste::ExecutorGravador ex;
    teste::LacoManual m;
    // Each case has a new fake game, so no bar may still count as ready from the case before.
    principal::_barras_esquecer();
    json cfg = {{"minecraft_api", mod.base()}, {"jogador", "J"}, {"aviso_seguir_presente", c.modo}};
    teste::rodar(m, [&]() -> nucleo::awaitable<void> {
      co_await principal::mostrar_aviso(std::make_shared<const json>(cfg), "{\"text\": \"T\"}", "{\"text\": \"S\"}", "Ana", "oi", "green", "aqua",
                                        "seguir", 1.0);
    });
    EXPECT_EQ(ex.chamadas->size(), c.titulo ? 4u : 0u);
    EXPECT_EQ(mod.textos().empty(), c.titulo);
    if (!c.titulo) {
      EXPECT_EQ(mod.textos().back(), "bossbar set tf:seguir visible false");
    }
  }
  principal::_barras_esquecer();
}

// Runs the follow announcement against the recording runner. The palco is built at each call of
// seguir, so a test has to change *cfg before calling it.
struct Seguir : ::testing::Test {
  teste::ExecutorGravador ex;
  teste::LacoManual m;
  std::shared_ptr<json> cfg = std::make_shared<json>(
      json{{"jogador", "J"}, {"aviso_seguir_presente", "titulo"}, {"som", "minecraft:x"}, {"foguetes_seguir", "2"}});
  nucleo::Tarefa seguir(std::string nick, bool exige = true) {
    return teste::rodar(m, [p = teste::palco_de(cfg, 0, exige), nick]() -> nucleo::awaitable<void> {
      co_await principal::announce_follow(p, nick);
    });
  }
  // Picks the sent commands that start with p, in sending order, so a test can check one kind
  // without fixing how the kinds interleave.
  std::vector<std::string> com_prefixo(const std::string& p) {
    std::vector<std::string> r;
    for (auto& s : ex.textos())
      if (s.rfind(p, 0) == 0) r.push_back(s);
    return r;
  }
};

TEST_F(Seguir, AvisoChatSomEFoguetes) {
  seguir("Jo\u00e3o \"o\" \\");
  EXPECT_EQ(com_prefixo("tellraw"),
            (std::vector<std::string>{
                R"(tellraw J [{"text": "Jo\u00e3o \"o\" \\", "color": "yellow", "bold": true}, )"
                R"({"text": " seguiu e agora est\u00e1 liberado para pedir blocos!", "color": "green"}])"}));
  EXPECT_EQ(com_prefixo("playsound"), (std::vector<std::string>{"playsound minecraft:x master J ~ ~ ~ 1 1"}));
  // One summon for each rocket: foguetes_seguir is the text "2" and is read as a number.
  EXPECT_EQ(com_prefixo("execute at J run summon").size(), 2u);
  EXPECT_EQ(com_prefixo("title J title"),
            (std::vector<std::string>{R"(title J title {"text": "Jo\u00e3o \"o\" \\", "color": "aqua", "bold": true})"}));
  EXPECT_EQ(com_prefixo("title J subtitle").front(),
            R"(title J subtitle {"text": "obrigado por seguir!", "color": "yellow"})");
}

TEST_F(Seguir, NomeVazioSemSomESemExigirSeguir) {
  (*cfg)["som"] = "   ";
  // A nick of control characters only has nothing left to show and becomes "alguém". Passing false
  // for exige changes the phrase, since following then unlocks nothing. A sound of spaces counts
  // as no sound.
  seguir("\x01\x02", false);
  EXPECT_TRUE(com_prefixo("playsound").empty());
  ASSERT_EQ(com_prefixo("tellraw").size(), 1u);
  EXPECT_EQ(com_prefixo("tellraw")[0],
            R"(tellraw J [{"text": "algu\u00e9m", "color": "yellow", "bold": true}, )"
            R"({"text": " come\u00e7ou a seguir voc\u00ea!", "color": "green"}])");
}

TEST_F(Seguir, ConfiguracaoRuimFalhaAntesDeEnviar) {
  const std::vector<std::pair<std::string, json>> ruins = {{"foguetes_seguir", "muitos"}, {"segundos_aviso_topo", "x"}};
  for (const auto& [chave, valor] : ruins) {
    // The settings are restored after each round, so each bad value is tested alone.
    auto copia = *cfg;
    (*cfg)[chave] = valor;
    EXPECT_TRUE(seguir("ana").falha()) << chave;
    *cfg = copia;
  }
  // Both values are read before the first command, so a bad setting cannot leave an announcement
  // half shown.
  EXPECT_TRUE(ex.chamadas->empty());
}

TEST(DropsAnunciar, EtapasEmOrdemESoltosSemRepeticao) {
  teste::ExecutorGravador ex;
  // Gives each command a length in time, so that a stage starting too early would overlap the one
  // before.
  ex.duracao = 0.05;
  teste::LacoManual m;
  auto cfg = std::make_shared<json>(json{{"jogador", "J"}, {"som", "minecraft:y"}});
  teste::rodar(m, [p = teste::palco_de(cfg)]() -> nucleo::awaitable<void> {
    co_await principal::drops_anunciar(p, "ana", "64x Diamante");
  });
  principal::Anuncio a = principal::build_announce_commands(*cfg, "ana", "64x Diamante");
  const auto& c = *ex.chamadas;
  std::size_t i = 0;
  // Below any simulated time, so the first stage may start at once.
  double fim_anterior = -1;
  for (const auto& etapa : a.stages) {
    double fim = 0;
    for (const auto& cmd : etapa) {
      ASSERT_LT(i, c.size());
      EXPECT_EQ(c[i].cmd, cmd);
      EXPECT_EQ(c[i].retries, 1);
      // Commands within a stage may overlap, but none starts before the slowest of the previous
      // stage has ended.
      EXPECT_GE(c[i].inicio, fim_anterior);
      fim = std::max(fim, c[i].fim);
      ++i;
    }
    fim_anterior = fim;
  }
  // Together with the loop above, this proves that nothing was sent twice or beyond the plan.
  ASSERT_EQ(c.size(), i + a.rest.size());
  for (; i < c.size(); ++i) {
    // The loose commands get no retry, unlike the staged ones, and wait for the last stage to end.
    EXPECT_EQ(c[i].retries, 0);
    EXPECT_GE(c[i].inicio, fim_anterior);
  }
}

}  // namespace
