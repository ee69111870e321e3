#include <gtest/gtest.h>

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "pares/mod_jogo.hpp"

#include "nucleo/contexto.hpp"
#include "principal/jogo/area_blocos.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/zonas.hpp"
#include "apoio/captura.hpp"

namespace {

using json = nlohmann::ordered_json;
using principal::Zona;

const json ZONA_100 = {{"nome", "base"}, {"x", 100}, {"z", -200}, {"raio", 50}};

// Numbers may come as integers, fractions, booleans or integer text with spaces around it.
// Fractions are cut toward zero (5.9 gives 5, -5.9 gives -5), and a radius below 1 becomes 1. Text
// such as "10.5" or "abc", a missing radius or an entry that is not an object drops that entry
// alone.
TEST(ZonasGuarda, LeituraPulaEntradasMalEscritas) {
  json cfg = {{"zonas_protegidas", json::array({
                                       ZONA_100,
                                       {{"x", "abc"}, {"z", 1}, {"raio", 3}},
                                       {{"x", "10"}, {"z", 5.9}, {"raio", 0}},
                                       7,
                                       {{"x", 1}, {"z", 1}},
                                       {{"nome", ""}, {"x", -5.9}, {"z", " 12 "}, {"raio", -7}},
                                       {{"x", "10.5"}, {"z", 0}, {"raio", 1}},
                                       {{"nome", false}, {"x", true}, {"z", 0}, {"raio", 2}, {"auto", 1}},
                                   })}};
  // A missing, empty or non-text name is replaced by the entry's place in the list, counted from 1
  // with the dropped entries included. So the second entry kept is "zona 3", not "zona 2".
  std::vector<Zona> esperado = {
      {"base", 100, -200, 50}, {"zona 3", 10, 5, 1}, {"zona 6", -5, 12, 1}, {"zona 8", 1, 0, 2}};
  EXPECT_EQ(principal::valid_zones(cfg), esperado);
  // A value that is not a list counts as no zones at all and must not raise, just like an absent
  // key.
  for (json vazio : {json(nullptr), json::array(), json("texto")}) {
    json c = {{"zonas_protegidas", vazio}};
    EXPECT_TRUE(principal::valid_zones(c).empty());
  }
  EXPECT_TRUE(principal::valid_zones(json::object()).empty());
}

// The record of entries already reported outlasts a single call, so the x text here is one that no
// other test in this file uses; sharing it could leave this test with no warning to find.
TEST(ZonasGuarda, AvisoUmaVezPorEntrada) {
  json cfg = {{"zonas_protegidas", json::array({{{"x", "aviso-unico"}, {"z", 1}, {"raio", 1}}})}};
  apoio::capturar_saida();
  principal::valid_zones(cfg);
  principal::valid_zones(cfg);
  // A position check reads the zones too, and must not repeat the warning that reading them
  // already gave.
  principal::zone_hit(cfg, std::array<double, 3>{0, 0, 0});
  std::string saida = apoio::saida_capturada();
  const std::string aviso =
      "Aviso: zona protegida #1 mal escrita no config.json, ignorada: "
      "{\"x\":\"aviso-unico\",\"z\":1,\"raio\":1}";
  // The second search starts one character past the first match, so it finds only a repeated
  // warning.
  auto primeiro = saida.find(aviso);
  ASSERT_NE(primeiro, std::string::npos) << saida;
  EXPECT_EQ(saida.find(aviso, primeiro + 1), std::string::npos) << saida;
}

TEST(ZonasGuarda, QuadradoSeletorEAcerto) {
  Zona z{"base", 100, -200, 50};
  // Each side lies at the centre plus or minus the radius and 16 more blocks: 100 - 50 - 16 = 34
  // and 100 + 50 + 16 = 166 for x, -266 and -134 for z.
  EXPECT_EQ(principal::zone_box(z), (principal::Quadrado{34, -266, 166, -134}));
  // The selector takes a corner and lengths instead of two corners: dx is 166 - 34 = 132. Height
  // is a fixed span, from -100 up 600 blocks.
  EXPECT_EQ(principal::zone_selector(z), "@s[x=34,y=-100,z=-266,dx=132,dy=600,dz=132]");

  json cfg = {{"zonas_protegidas", json::array({ZONA_100, {{"nome", "outra"}, {"x", 100}, {"z", -200}, {"raio", 80}}})}};
  using P = std::array<double, 3>;
  // The edges belong to the box and height is not compared, so y = 9999 still hits.
  for (P dentro : {P{34, 70, -266}, P{166, -60, -134}, P{100, 9999, -200}}) {
    auto hit = principal::zone_hit(cfg, dentro);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->nome, "base");  // both hold it: the first listed wins
  }
  json so_base = {{"zonas_protegidas", json::array({ZONA_100})}};
  // Positions are compared unrounded: 166.4 is already outside, though its block number, 166, is
  // the edge itself.
  for (P fora : {P{166.4, 70, -200}, P{100, 70, -133.5}, P{33.9, 70, -200}})
    EXPECT_FALSE(principal::zone_hit(so_base, fora));
  EXPECT_FALSE(principal::zone_hit(so_base, std::nullopt));
  EXPECT_FALSE(principal::zone_hit(json::object(), P{0, 0, 0}));
}

// The end and stronghold clauses are turned off explicitly, because leaving their keys out turns
// them on. Each test can then enable just the clause it studies.
json cfg_zonas_padrao() {
  return {{"jogador", "Streamer01"},   {"bloquear_end", false}, {"stronghold_ao_vivo", false},
          {"raio_stronghold", 128},     {"zonas_protegidas", json::array()}};
}

TEST(Guarda, ExemplosTrabalhados) {
  json cheio = cfg_zonas_padrao();
  cheio["bloquear_end"] = true;
  cheio["stronghold_ao_vivo"] = true;
  cheio["zonas_protegidas"] = json::array({ZONA_100});
  // With the setting on, the end is written first and only once, even though the request also
  // names it. With it off, the dimensions follow the request's order, nether before end.
  json cheio_sem_end = cheio;
  cheio_sem_end["bloquear_end"] = false;
  json so_end = cfg_zonas_padrao();
  so_end["bloquear_end"] = true;

  // Clause order matters. Each dimension check runs inside that dimension, where distance=0..
  // limits @a to the players there; "as ... at @s" must come afterwards to return to the player's
  // own place before the score and zone clauses.
  struct Caso {
    json cfg;
    std::vector<std::string> dims;
    std::string guarda;
  } casos[] = {
      {cfg_zonas_padrao(), {}, "execute as Streamer01 at @s run "},
      {cheio,
       {"nether", "end"},
       "execute in minecraft:the_end unless entity @a[distance=0..] in minecraft:the_nether unless "
       "entity @a[distance=0..] as Streamer01 at @s unless score #tfsh tfsh matches 1..144 unless "
       "entity @s[x=34,y=-100,z=-266,dx=132,dy=600,dz=132] run "},
      {cheio_sem_end,
       {"nether", "end"},
       "execute in minecraft:the_nether unless entity @a[distance=0..] in minecraft:the_end unless "
       "entity @a[distance=0..] as Streamer01 at @s unless score #tfsh tfsh matches 1..144 unless "
       "entity @s[x=34,y=-100,z=-266,dx=132,dy=600,dz=132] run "},
      {so_end, {"end"}, "execute in minecraft:the_end unless entity @a[distance=0..] as Streamer01 at @s run "},
      {cfg_zonas_padrao(), {"overworld"}, "execute in minecraft:overworld unless entity @a[distance=0..] as Streamer01 at @s run "},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::guard_prefix(c.cfg, c.dims), c.guarda);

  EXPECT_EQ(principal::guarded(cfg_zonas_padrao(), "seed"), "execute as Streamer01 at @s run seed");
  // Outside a block request no dimension is blocked.
  EXPECT_EQ(principal::guard_prefix(cfg_zonas_padrao()), "execute as Streamer01 at @s run ");
}

// Here the dimensions come from the task's context, not from an argument. The inner braces end the
// scope object's life, and the last check shows that the block ends with it.
TEST(Guarda, DimensoesDoPedidoEmCurso) {
  {
    auto escopo = nucleo::_DIMS_BLOQ.definir({"nether"});
    EXPECT_EQ(principal::guarded(cfg_zonas_padrao(), "seed"),
              "execute in minecraft:the_nether unless entity @a[distance=0..] as Streamer01 at @s run seed");
  }
  EXPECT_EQ(principal::guarded(cfg_zonas_padrao(), "seed"), "execute as Streamer01 at @s run seed");
}

// The snapshot's guard is the one guard_prefix writes for the task's dimensions, across a change of
// snapshot and of dimensions in between; a snapshot that cannot have one raises every time and
// leaves the next good one unharmed.
TEST(Guarda, DaFotoComoAEscrita) {
  json cheio = cfg_zonas_padrao();
  cheio["stronghold_ao_vivo"] = true;
  cheio["zonas_protegidas"] = json::array({ZONA_100});
  auto padrao = std::make_shared<const json>(cfg_zonas_padrao());
  auto outra = std::make_shared<const json>(cheio);
  auto sem_jogador = std::make_shared<const json>(json{{"bloquear_end", false}});
  // Consecutive steps change nothing, only the dimensions, only the snapshot, or both. A prefix
  // carried over wrongly from the step before would differ from the one written afresh.
  struct Passo {
    std::shared_ptr<const json> foto;
    std::vector<std::string> dims;
  } passos[] = {{padrao, {}}, {padrao, {}}, {padrao, {"nether"}}, {outra, {"nether"}},
                {outra, {}}, {padrao, {"nether", "end"}}, {padrao, {}}};
  for (const auto& p : passos) {
    auto escopo = nucleo::_DIMS_BLOQ.definir(p.dims);
    // The shared pointer overload takes the dimensions from the context set just above; the other
    // is handed the same ones directly and serves as the reference.
    EXPECT_EQ(principal::guard_prefix(p.foto), principal::guard_prefix(*p.foto, p.dims)) << p.foto->dump();
  }
  for (int i = 0; i < 2; ++i) EXPECT_ANY_THROW(principal::guard_prefix(sem_jogador));
  EXPECT_EQ(principal::guard_prefix(outra), principal::guard_prefix(*outra, {}));
}

// A configuration holding only the player's name gets the end and stronghold clauses, the latter
// with a radius of 128 + 16 = 144. Absent keys therefore give the stricter guard.
TEST(Guarda, ChavesAusentesLigamAsClausulas) {
  json cfg = {{"jogador", "Streamer01"}};
  EXPECT_EQ(principal::guard_prefix(cfg, {}),
            "execute in minecraft:the_end unless entity @a[distance=0..] as Streamer01 at @s unless "
            "score #tfsh tfsh matches 1..144 run ");
}

// The radius is cut to a whole number, raised to at least 16, then widened by 16: 10 gives 16 + 16
// = 32, and 128.9 gives 144. Values that cannot be read as a number fall back to 128.
TEST(Guarda, RaioDoStronghold) {
  struct Caso {
    json valor;
    long long raio;
  } casos[] = {{128, 144}, {10, 32}, {500, 516}, {0, 32}, {128.9, 144}, {"200", 216},
               {"abc", 144}, {nullptr, 144}, {json::array(), 144}};
  for (const auto& c : casos) {
    json cfg = {{"raio_stronghold", c.valor}};
    EXPECT_EQ(principal::sh_raio_vivo(cfg), c.raio) << c.valor.dump();
  }
  EXPECT_EQ(principal::sh_raio_vivo(json::object()), 144);
  json cfg = cfg_zonas_padrao();
  cfg["stronghold_ao_vivo"] = true;
  cfg["raio_stronghold"] = 0;
  EXPECT_NE(principal::guard_prefix(cfg, {}).find(" unless score #tfsh tfsh matches 1..32 run "),
            std::string::npos);
}

// A missing player name or an unknown dimension raises, so the caller never receives a prefix that
// lacks a clause it asked for.
TEST(Guarda, Falhas) {
  EXPECT_ANY_THROW(principal::guard_prefix(json{{"bloquear_end", false}}, {}));
  EXPECT_ANY_THROW(principal::guard_prefix(cfg_zonas_padrao(), {"lua"}));
}

// Unquoted, the space would end the name and the game would read the rest as another part of the
// command. The prefix and the stronghold measurement both need the quotes.
TEST(Guarda, JogadorComEspacoEntreAspas) {
  json cfg = cfg_zonas_padrao();
  cfg["jogador"] = "Meu Gamertag";
  EXPECT_EQ(principal::guard_prefix(cfg, {}), "execute as \"Meu Gamertag\" at @s run ");
  EXPECT_EQ(principal::sh_comandos_atualizar(cfg)[1],
            "execute as \"Meu Gamertag\" at @s store result score #tfsh tfsh run locate structure "
            "minecraft:stronghold");
}

}  // namespace

namespace {

using P = std::array<double, 3>;

// The blocks a line touches, not only where the player stands, decide the zone guard.
TEST(ZonasArea, AreaDaLinhaEZonaTocada) {
  const json cfg = {{"jogador", "Streamer01"}, {"zonas_protegidas", json::array({ZONA_100})}};  // box 34..166, -266..-134
  struct Caso {
    const char* linha;
    P pos;
    const char* zona;  // "" none
  };
  // Touching an edge is enough: from x = -6, a reach of 40 ends at 34, the first block of the box,
  // while a reach of 5 ends at -1. The clone's target starts at x = 30, outside, but its 11 block
  // width runs to 40.
  const Caso casos[] = {
      // 40 blocks west of the box's edge: a fill reaching 40 blocks touches it, a small one does not.
      {"execute as Streamer01 at @s run fill ~-40 ~ ~-40 ~40 ~ ~40 stone", P{-6, 64, -200}, "base"},
      {"fill ~-5 ~ ~-5 ~5 ~ ~5 stone", P{-6, 64, -200}, ""},
      // Absolute coordinates need no position.
      {"fill 100 60 -200 101 60 -199 air", P{5000, 64, 5000}, "base"},
      {"setblock 34 70 -266 stone", P{5000, 64, 5000}, "base"},
      {"setblock 33 70 -266 stone", P{5000, 64, 5000}, ""},
      // "positioned" moves the origin; local coordinates count their whole length.
      {"execute positioned 100 64 -200 run setblock ~ ~ ~ air", P{5000, 64, 5000}, "base"},
      {"execute as Streamer01 at @s run fill ^ ^ ^30 ^1 ^1 ^31 stone", P{5, 64, -200}, "base"},
      {"execute as Streamer01 at @s run fill ^ ^ ^30 ^1 ^1 ^31 stone", P{0, 64, -200}, ""},
      // Explosions, clone destinations and placed structures reach around where they happen.
      {"execute as Streamer01 at @s run summon minecraft:tnt ~ ~ ~ {Fuse:30}", P{28, 64, -200}, "base"},
      {"execute as Streamer01 at @s run summon minecraft:pig ~ ~ ~", P{100, 64, -200}, ""},
      {"clone 0 0 0 10 10 10 30 0 -200", P{0, 0, 0}, "base"},
      {"place structure minecraft:village_plains 0 64 -200", P{5000, 64, 5000}, "base"},
      // Lines that change no blocks.
      {"say fill the box", P{100, 64, -200}, ""},
      {"give Streamer01 minecraft:stone 64", P{100, 64, -200}, ""},
  };
  for (const auto& c : casos) {
    const auto z = principal::zona_da_linha(cfg, c.linha, c.pos);
    EXPECT_EQ(z ? z->nome : "", c.zona) << c.linha;
  }
  // Relative lines without a position give no box (the game's own clause is left to stop them).
  const auto a = principal::area_da_linha("fill ~-40 ~ ~-40 ~40 ~ ~40 stone", std::nullopt);
  // The two answers are separate: the line is known to change blocks although where is unknown. A
  // caller must not read a missing box as harmless.
  EXPECT_TRUE(a.muda);
  EXPECT_FALSE(a.caixa);
  EXPECT_FALSE(principal::area_da_linha("tellraw @a \"oi\"", std::nullopt).muda);
}

// The reach is listed as west, east, north, south, measured from the player. Absolute coordinates
// do not move with the player, so they add none.
TEST(ZonasArea, AlcanceAlargaASelecaoNoJogo) {
  EXPECT_EQ(principal::alcance_da_linha("fill ~-40 ~ ~-3 ~10 ~ ~5 stone"), (principal::Alcance{40, 10, 3, 5}));
  EXPECT_EQ(principal::alcance_da_linha("fill 0 0 0 1 1 1 stone"), principal::Alcance{});
  EXPECT_EQ(principal::alcance_da_linha("say oi"), principal::Alcance{});
  const Zona z{"base", 100, -200, 50};
  // The player may stand 10 blocks farther west and 40 farther east: from there the fill reaches in.
  EXPECT_EQ(principal::zone_selector(z, {40, 10, 3, 5}), "@s[x=24,y=-100,z=-271,dx=182,dy=600,dz=140]");
  json cfg = cfg_zonas_padrao();
  cfg["zonas_protegidas"] = json::array({ZONA_100});
  EXPECT_EQ(principal::guard_prefix_alcance(cfg, {40, 10, 3, 5}),
            "execute as Streamer01 at @s unless entity @s[x=24,y=-100,z=-271,dx=182,dy=600,dz=140] run ");
}

// The chat modes' lines through the zone guard: the player's position is asked once and only when
// a line changes blocks and zones are set; a line reaching into a zone, or the player standing in
// one, refuses the whole request; otherwise each block-changing line gets the prefix that reaches
// as far as it does, and the others come back as they were.
TEST(ZonasArea, GuardarLinhasDoPedido) {
  const std::string fill40 = "fill ~-40 ~ ~-40 ~40 ~ ~40 stone";
  const std::string fill5 = "fill ~-5 ~ ~-5 ~5 ~ ~5 stone";
  const std::string fala = "say oi";
  // A reach of 5 on every side moves the corner from 34 to 29 and lengthens 132 to 142; the reach
  // of 40 below gives -6 and 212.
  const std::string perto = "execute as Streamer01 at @s unless entity @s[x=29,y=-100,z=-271,dx=142,dy=600,dz=142] run ";
  const std::string longe = "execute as Streamer01 at @s unless entity @s[x=-6,y=-100,z=-306,dx=212,dy=600,dz=212] run ";
  const std::string POS = "data get entity Streamer01 Pos";
  struct Caso {
    const char* nome;
    bool zonas;
    const char* posicao;  // the game's answer; "" an error of the game
    std::vector<std::string> linhas;
    const char* zona;                // "" none
    std::vector<std::string> saida;  // when no zone refused
    bool perguntou;
  };
  // When the position query fails, a relative fill is still returned, with the widened clause
  // leaving the decision to the game. An absolute line needs no position, so it is refused here
  // all the same.
  const Caso casos[] = {
      {"sem zonas", false, "[5000d, 64d, 5000d]", {fill40, fala}, "", {"execute as Streamer01 at @s run " + fill40, fala}, false},
      {"nada muda blocos", true, "[100d, 64d, -200d]", {fala, "give Streamer01 minecraft:stone 1"}, "",
       {fala, "give Streamer01 minecraft:stone 1"}, false},
      {"jogador na zona", true, "[100d, 64d, -200d]", {fala, fill5}, "base", {}, true},
      {"fill alcança a zona", true, "[-6d, 64d, -200d]", {fala, fill5, fill40}, "base", {}, true},
      {"longe da zona", true, "[-100d, 64d, -200d]", {fill5, fala, fill40 + " replace air"}, "",
       {perto + fill5, fala, longe + fill40 + " replace air"}, true},
      {"posição desconhecida", true, "", {fill40}, "", {longe + fill40}, true},
      {"absoluta sem posição", true, "", {"setblock 100 64 -200 air"}, "base", {}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new server for each case starts with an empty request list, which the counts at the end
    // rely on.
    pares::ModJogo mod;
    if (*c.posicao)
      mod.responder(POS, pares::ModJogo::texto(std::string("Streamer01 has the following entity data: ") + c.posicao));
    else
      mod.responder(POS, pares::ModJogo::texto("HTTP 500", 500));
    json cfg = cfg_zonas_padrao();
    cfg["minecraft_api"] = mod.base();
    if (c.zonas) cfg["zonas_protegidas"] = json::array({ZONA_100});
    boost::asio::io_context io;
    auto f = boost::asio::co_spawn(io, principal::guardar_linhas(std::make_shared<const json>(cfg), c.linhas),
                                   boost::asio::use_future);
    // The coroutine advances only while this thread runs the loop, so the result must be fetched
    // afterwards; waiting on the future first would block forever. An exception inside the
    // coroutine comes out of get().
    io.run();
    const principal::LinhasGuardadas r = f.get();
    EXPECT_EQ(r.zona ? r.zona->nome : "", c.zona);
    // A refusal returns no lines at all, not even the harmless chat line that came with them.
    EXPECT_EQ(r.linhas, c.saida);
    const auto pedidos = mod.textos();
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), POS), c.perguntou ? 1 : 0);
    // The total equals the position queries, so nothing else was sent: the guarded lines are
    // handed back for the caller to send.
    EXPECT_EQ(pedidos.size(), c.perguntou ? 1u : 0u);
  }
}

}  // namespace
