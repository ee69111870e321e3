/*
 * Checks the text of the commands that create a chunk marker and hold its height within limits,
 * then the coroutine that sends them. The builders are compared word for word; preparar then runs
 * preparar_marcador to its end on a local io_context, with JogoFalso recording what goes out and
 * choosing the answers. The order expected is the marker commands one by one, the callback, the
 * scoreboard objective, the height reading, and last the four clamps together.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "principal/jogo/marcador.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace asio = boost::asio;

// The tag joins the session "3f9c1" and the number 7, so this selector fits only commands built
// with those two values.
const std::string SEL_MARCADOR = "@e[type=minecraft:marker,tag=tfq3f9c1n7,limit=1]";

TEST(Marcador, EtiquetaESeletor) {
  EXPECT_EQ(principal::tag_marcador(7, "3f9c1"), "tfq3f9c1n7");
  EXPECT_EQ(principal::seletor_marcador("tfq3f9c1n7"), SEL_MARCADOR);
  // A distance argument makes the game look only in the dimension the command runs in; 0..
  // excludes nothing else.
  EXPECT_EQ(principal::seletor_na_dimensao(principal::MARCADOR),
            "@e[type=minecraft:marker,tag=tfchunk,limit=1,distance=0..]");
  // The run's own mark: at most six lower-case hexadecimal digits, the same at every call.
  const std::string& s = principal::SESSAO();
  EXPECT_FALSE(s.empty());
  EXPECT_LE(s.size(), 6u);
  EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Equal addresses show that each call returns the same stored string, not merely an equal one.
  EXPECT_EQ(&s, &principal::SESSAO());
}

TEST(Marcador, ComandosDoMarcador) {
  json cfg = {{"jogador", "Streamer01"}};
  auto [cmds, sel] = principal::build_marker_commands_fast(cfg, 7, "3f9c1");
  EXPECT_EQ(sel, SEL_MARCADOR);
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0],
            "execute at Streamer01 run summon minecraft:marker ~ ~ ~ {Tags:[\"tfchunk\",\"tfq3f9c1n7\"]}");
  // Moves the marker to the chunk's corner: the position times 0.0625 is rounded down to a whole
  // number, then stored times 16. X = 37.5 gives 2 and then 32; X = -5 gives -1 and then -16.
  EXPECT_EQ(cmds[1], "execute store result entity " + SEL_MARCADOR +
                         " Pos[0] double 16 run data get entity Streamer01 Pos[0] 0.0625");
  EXPECT_EQ(cmds[2], "execute store result entity " + SEL_MARCADOR +
                         " Pos[2] double 16 run data get entity Streamer01 Pos[2] 0.0625");

  // The shared tag is the same on each run, so older markers are killed first; otherwise limit=1
  // could pick a stale one. The fast form has its own tag and sends no kill.
  std::vector<std::string> partilhado = {
      "kill @e[type=minecraft:marker,tag=tfchunk]",
      "execute at Streamer01 run summon minecraft:marker ~ ~ ~ {Tags:[\"tfchunk\"]}",
      "execute store result entity @e[type=minecraft:marker,tag=tfchunk,limit=1] Pos[0] double 16 "
      "run data get entity Streamer01 Pos[0] 0.0625",
      "execute store result entity @e[type=minecraft:marker,tag=tfchunk,limit=1] Pos[2] double 16 "
      "run data get entity Streamer01 Pos[2] 0.0625"};
  EXPECT_EQ(principal::build_marker_commands(cfg), partilhado);
  EXPECT_ANY_THROW(principal::build_marker_commands(json::object()));
  EXPECT_ANY_THROW(principal::build_marker_commands_fast(json::object(), 1));
}

// The first pair is for the overworld, the second for elsewhere. The bottoms are fixed; the tops
// are 319 and 255 minus the setting, which is cut to an integer and held to 15..200. So "40" gives
// 279 and 215, 5 gives the same as 15, and 500 the same as 200.
TEST(Marcador, Limites) {
  using L = principal::LimitesMarcador;
  struct Caso {
    json acima;
    L limites;
  } casos[] = {
      {15, {{-34, 304}, {25, 240}}},  {200, {{-34, 119}, {25, 55}}}, {5, {{-34, 304}, {25, 240}}},
      {500, {{-34, 119}, {25, 55}}},  {15.7, {{-34, 304}, {25, 240}}}, {"40", {{-34, 279}, {25, 215}}},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::limites_marcador(c.acima), c.limites) << c.acima;
  EXPECT_ANY_THROW(principal::limites_marcador("quarenta"));
}

// The height is copied to the tfy score once and the four clamps test that score, so at most one
// of them moves the marker and their order does not matter. "if entity" picks the overworld limits
// and "unless entity" the others, where the score is read through the selector without distance
// because the other one finds nothing there.
TEST(Marcador, ComandosDePrender) {
  const std::string o = "@e[type=minecraft:marker,tag=tfq3f9c1n7,limit=1,distance=0..]";
  std::vector<std::string> esperado = {
      "execute as " + SEL_MARCADOR + " store result score @s tfy run data get entity @s Pos[1]",
      "execute in minecraft:overworld if entity " + o + " if score " + o + " tfy matches ..-35 as " +
          SEL_MARCADOR + " at @s run tp @s ~ -34 ~",
      "execute in minecraft:overworld if entity " + o + " if score " + o + " tfy matches 120.. as " +
          SEL_MARCADOR + " at @s run tp @s ~ 119 ~",
      "execute in minecraft:overworld unless entity " + o + " if score " + SEL_MARCADOR +
          " tfy matches ..24 as " + SEL_MARCADOR + " at @s run tp @s ~ 25 ~",
      "execute in minecraft:overworld unless entity " + o + " if score " + SEL_MARCADOR +
          " tfy matches 56.. as " + SEL_MARCADOR + " at @s run tp @s ~ 55 ~",
  };
  EXPECT_EQ(principal::build_marker_clamp_commands(SEL_MARCADOR, 200), esperado);
  auto padrao = principal::build_marker_clamp_commands(SEL_MARCADOR);
  // With no height given the default is 15, so the tops are 304 and 240 and the clamps start one
  // above.
  EXPECT_NE(padrao[2].find("tfy matches 305.. as"), std::string::npos) << padrao[2];
  EXPECT_NE(padrao[4].find("tfy matches 241.. as"), std::string::npos) << padrao[4];
}

// A game that records the commands and answers from a table (none: no answer).
struct JogoFalso {
  std::vector<std::string> enviados;
  std::function<std::optional<std::string>(const std::string&)> responder =
      [](const std::string&) { return std::optional<std::string>("OK"); };
  int em_voo = 0, max_em_voo = 0;

  principal::EnviarComandoTarefa enviar() {
    // The captured this lives in the lambda object, not in the coroutine frame, so both the
    // callable and the JogoFalso must outlive each call. The command is taken by value and
    // survives the suspension.
    return [this](std::string c) -> asio::awaitable<std::optional<std::string>> {
      enviados.push_back(c);
      max_em_voo = std::max(max_em_voo, ++em_voo);
      // Yield once so that commands sent together are in flight together.
      auto ex = co_await asio::this_coro::executor;
      auto passo = asio::post(ex, asio::use_awaitable);
      co_await std::move(passo);
      --em_voo;
      co_return responder(c);
    };
  }
};

// `feito` records how many commands had gone out when it was called (-1: never).
bool preparar(const json& cfg, std::vector<std::string> cmds, JogoFalso& jogo, int* feito = nullptr) {
  asio::io_context io;
  std::function<void()> avisar;
  // Without feito the callback stays empty, which preparar_marcador must accept.
  if (feito) {
    *feito = -1;
    avisar = [&jogo, feito] {
      EXPECT_EQ(*feito, -1) << "called twice";
      *feito = static_cast<int>(jogo.enviados.size());
    };
  }
  auto f = asio::co_spawn(
      io, principal::preparar_marcador(cfg, std::move(cmds), SEL_MARCADOR, jogo.enviar(), std::move(avisar)),
      asio::use_future);
  // Returns once the coroutine has finished, so get() does not block; it rethrows whatever the
  // coroutine threw.
  io.run();
  return f.get();
}

TEST(Marcador, PrepararEnviaEmOrdemEPrende) {
  json cfg = {{"jogador", "Streamer01"}, {"altura_relevo_acima", 200}};
  auto [cmds, sel] = principal::build_marker_commands_fast(cfg, 7, "3f9c1");
  JogoFalso jogo;
  int feito = 0;
  ASSERT_TRUE(preparar(cfg, cmds, jogo, &feito));
  EXPECT_EQ(feito, 3);  // the marker made, before the height step
  auto prender = principal::build_marker_clamp_commands(SEL_MARCADOR, 200);
  // Three marker commands, the objective, the height reading and four clamps.
  ASSERT_EQ(jogo.enviados.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(jogo.enviados.begin(), jogo.enviados.begin() + 3), cmds);
  EXPECT_EQ(jogo.enviados[3], "scoreboard objectives add tfy dummy");
  EXPECT_EQ(jogo.enviados[4], prender[0]);
  // The clamps are in flight together, so they are compared sorted, without fixing an order among
  // them.
  std::vector<std::string> juntos(jogo.enviados.begin() + 5, jogo.enviados.end());
  std::sort(juntos.begin(), juntos.end());
  std::vector<std::string> quatro(prender.begin() + 1, prender.end());
  std::sort(quatro.begin(), quatro.end());
  EXPECT_EQ(juntos, quatro);
  EXPECT_EQ(jogo.max_em_voo, 4);  // the four clamp commands went out together
}

TEST(Marcador, SemRespostaParaEFalha) {
  json cfg = {{"jogador", "Streamer01"}};
  const auto cmds = principal::build_marker_commands_fast(cfg, 1, "3f9c1").first;
  JogoFalso jogo;
  jogo.responder = [&](const std::string& c) -> std::optional<std::string> {
    // No answer to the second command must stop the sequence: the third is not sent, nor is the
    // height step.
    if (c == cmds[1]) return std::nullopt;
    return "ERRO qualquer";  // a refusal still counts as an answer
  };
  int feito = 0;
  EXPECT_FALSE(preparar(cfg, cmds, jogo, &feito));
  EXPECT_EQ(jogo.enviados, std::vector<std::string>(cmds.begin(), cmds.begin() + 2));
  // preparar resets feito to -1, so this value shows that the callback did not run.
  EXPECT_EQ(feito, -1);  // no marker: nothing may count on it
}

TEST(Marcador, ListaVaziaEAlturaInvalida) {
  JogoFalso jogo;
  EXPECT_TRUE(preparar(json{{"jogador", "J"}}, {}, jogo));
  EXPECT_EQ(jogo.enviados.size(), 6u);  // objective, record, four clamps (default 15)
  EXPECT_EQ(std::count(jogo.enviados.begin(), jogo.enviados.end(),
                       principal::build_marker_clamp_commands(SEL_MARCADOR)[2]),
            1);

  // A height setting that is no number skips the clamp (only a diary entry) and still succeeds.
  JogoFalso outro;
  EXPECT_TRUE(preparar(json{{"jogador", "J"}, {"altura_relevo_acima", "alto"}}, {"a"}, outro));
  // The objective is still created; the height reading and the clamps are what is left out.
  EXPECT_EQ(outro.enviados, (std::vector<std::string>{"a", "scoreboard objectives add tfy dummy"}));
}

}  // namespace
