// Block rules per dimension: the verdict table, the bloco_definir sequence, compiled patterns and
// the player's dimension probe.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

#include "tests/principal/apoio/blocos_apoio.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "programa/dados/config_padrao.hpp"

using namespace blocos_teste;
using namespace principal;

namespace {

// The default settings, with a player name.
Json cfg_regras() {
  Json c = programa::DEFAULT_CONFIG();
  c["jogador"] = "Steve";
  return c;
}

std::vector<bool> tres(const VeredictoDims& v) { return {v.overworld, v.nether, v.end}; }

}  // namespace

TEST(RegrasBlocos, TabelaDeVereditos) {
  auto c = cfg_regras();
  std::vector<std::string> avisos;
  auto antes = trocar_saida_log_blocos([&](std::string_view l) { avisos.emplace_back(l); });
  struct Caso {
    const char* id;
    bool permitido;
  };
  const Caso casos[] = {{"stone", true},       {"tnt", false},          {"glass_pane", false},
                        {"glass", true},       {"short_grass", false},  {"grass_block", true},
                        {"player_head", false}, {"cobweb", true},       {"bedrock", false},
                        {"wither_skeleton_skull", true}, {"cave_vines", false},
                        {"soul_lantern", false}, {"lantern_x", true},   {"Stone", true},
                        {"mud", false},          {"white_carpet", false}, {"oak_door", false}};
  for (const auto& k : casos) {
    auto v = bloco_dims(c, k.id);
    EXPECT_EQ(tres(v), (std::vector<bool>{k.permitido, k.permitido, k.permitido})) << k.id;
    EXPECT_EQ(is_blocked(c, k.id), !k.permitido) << k.id;
  }
  EXPECT_FALSE(_bloqueado_padrao(c, "bedrock"));  // the lists allow it; only the fixed set refuses
  EXPECT_EQ(NUNCA_BLOCOS.size(), 20u);
  // Every default pattern compiles: a fault there would only show as a warning.
  EXPECT_EQ(c.at("padroes_proibidos").size(), 49u);
  EXPECT_EQ(c.at("blocos_proibidos").size(), 90u);
  trocar_saida_log_blocos(antes);
  EXPECT_TRUE(avisos.empty()) << avisos.front();
  EXPECT_EQ(bloco_dims(c, "stone").json().dump(), R"({"overworld":true,"nether":true,"end":true})");
  EXPECT_EQ(DIM_ID("nether"), "minecraft:the_nether");
  EXPECT_EQ(DIM_NOME("end"), "End");
}

TEST(RegrasBlocos, SubstituicoesPorDimensao) {
  auto c = cfg_regras();
  // The fixed set wins over any override.
  c["blocos_regras"]["barrier"] = {{"overworld", true}, {"nether", true}, {"end", true}};
  EXPECT_TRUE(is_blocked(c, "barrier"));
  // Values that are not booleans count as missing; the other dimensions still count.
  c["blocos_regras"]["tnt"] = {{"overworld", 1}, {"nether", "true"}, {"end", true}};
  EXPECT_EQ(tres(bloco_dims(c, "tnt")), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(is_blocked(c, "tnt"));
  // Malformed records of a hand-edited file are read as no overrides.
  c["blocos_regras"]["stone"] = "sim";
  EXPECT_EQ(tres(bloco_dims(c, "stone")), (std::vector<bool>{true, true, true}));
  c["blocos_regras"] = nullptr;
  EXPECT_TRUE(is_blocked(c, "cobweb"));
  // A change of the lists counts from the next call, except where an override false remains.
  c["blocos_regras"] = {{"tnt", {{"end", false}}}};
  c["blocos_proibidos"] = {"air"};
  EXPECT_EQ(tres(bloco_dims(c, "tnt")), (std::vector<bool>{true, true, false}));
  // Missing lists are an error for the caller.
  Json sem = cfg_regras();
  sem.erase("padroes_proibidos");
  EXPECT_THROW(bloco_dims(sem, "stone"), std::exception);
}

// The snapshot form answers as the settings form for every kind of list and override, raises
// where it raises, and reads a later snapshot's lists, not the earlier one's.
TEST(RegrasBlocos, FotoRespondeComoAsConfiguracoes) {
  auto trocar = [](auto mudar) {
    Json c = cfg_regras();
    mudar(c);
    return c;
  };
  const Json configs[] = {
      cfg_regras(),
      trocar([](Json& c) { c["blocos_proibidos"] = "tnt"; }),
      trocar([](Json& c) { c["blocos_proibidos"] = {{"a", "stone"}, {"b", 7}}; }),
      trocar([](Json& c) { c["blocos_proibidos"] = nullptr; }),
      trocar([](Json& c) { c["blocos_proibidos"] = {"dirt", 3, nullptr}; }),
      trocar([](Json& c) { c["padroes_proibidos"] = {"^gl", "(quebrado"}; }),
      trocar([](Json& c) {
        c["blocos_regras"] = {{"tnt", {{"nether", true}}}, {"stone", {{"end", false}, {"nether", 1}}}, {"dirt", "x"}};
      }),
      trocar([](Json& c) { c["blocos_regras"] = Json::array(); }),
      trocar([](Json& c) { c.erase("padroes_proibidos"); }),
      trocar([](Json& c) { c.erase("blocos_proibidos"); }),
      Json::array(),
  };
  const char* blocos[] = {"stone", "tnt", "dirt", "glass", "glass_pane", "bedrock", "oak_door", "cobweb", "Stone", ""};
  std::vector<std::string> avisos;
  auto antes = trocar_saida_log_blocos([&](std::string_view l) { avisos.emplace_back(l); });
  for (const Json& c : configs) {
    auto foto = std::make_shared<const Json>(c);
    for (const char* b : blocos) {
      std::optional<VeredictoDims> esperado;
      try {
        esperado = bloco_dims(c, b);
      } catch (const std::exception&) {
      }
      if (esperado) {
        EXPECT_EQ(tres(bloco_dims(foto, b)), tres(*esperado)) << c.dump() << " " << b;
        EXPECT_EQ(is_blocked(foto, b), is_blocked(c, b)) << c.dump() << " " << b;
      } else {
        EXPECT_ANY_THROW(bloco_dims(foto, b)) << c.dump() << " " << b;
      }
    }
  }
  trocar_saida_log_blocos(antes);
  auto primeira = std::make_shared<const Json>(cfg_regras());
  EXPECT_FALSE(is_blocked(primeira, "stone"));
  auto segunda = std::make_shared<const Json>(trocar([](Json& c) { c["blocos_proibidos"] = {"stone"}; }));
  EXPECT_TRUE(is_blocked(segunda, "stone"));
  EXPECT_FALSE(is_blocked(primeira, "stone"));
}

TEST(RegrasBlocos, SequenciaDeBlocoDefinir) {
  auto c = cfg_regras();
  int salvos = 0;
  auto salvar = [&](const Json&) { ++salvos; };
  struct Passo {
    const char* bid;
    std::vector<std::string> dims;
    std::optional<bool> valor;
    const char* entrada;  // the block's entry afterwards, "" for none
    std::vector<bool> veredicto;
  };
  const std::vector<std::string> todas = {"overworld", "nether", "end"};
  const Passo passos[] = {
      {"tnt", {"overworld"}, true, R"({"overworld":true})", {true, false, false}},
      {"tnt", {"overworld"}, std::nullopt, "", {false, false, false}},
      {"stone", {"nether", "end"}, false, R"({"nether":false,"end":false})", {true, false, false}},
      {"stone", todas, true, "", {true, true, true}},
      {"cobweb", {"end"}, false, R"({"overworld":true,"nether":true})", {true, true, false}},
      {"cobweb", todas, std::nullopt, "", {false, false, false}},
      {"bedrock", todas, true, "", {false, false, false}},
  };
  for (const auto& p : passos) {
    bloco_definir(c, p.bid, p.dims, p.valor, salvar);
    const auto& regras = c.at("blocos_regras");
    if (*p.entrada)
      EXPECT_EQ(regras.at(p.bid).dump(), p.entrada) << p.bid;
    else
      EXPECT_FALSE(regras.contains(p.bid)) << p.bid;
    EXPECT_EQ(tres(bloco_dims(c, p.bid)), p.veredicto) << p.bid;
  }
  EXPECT_EQ(salvos, 7);
  // The remaining default entry is untouched.
  EXPECT_TRUE(c["blocos_regras"].contains("wither_skeleton_skull"));

  // No rules yet, back to default of a block without entry: an empty record is left.
  Json d = cfg_regras();
  d.erase("blocos_regras");
  bloco_definir(d, "stone", todas, std::nullopt);
  EXPECT_EQ(d.at("blocos_regras"), Json::object());
  // Empty dims still drop stored values equal to the default, and still save.
  d["blocos_regras"]["stone"] = {{"overworld", true}, {"end", false}};
  bloco_definir(d, "stone", {}, true, salvar);
  EXPECT_EQ(d["blocos_regras"]["stone"].dump(), R"({"end":false})");
  EXPECT_EQ(salvos, 8);
  // An override false on a never-block whose lists allow it is stored, and changes nothing.
  bloco_definir(d, "bedrock", {"nether"}, false);
  EXPECT_EQ(d["blocos_regras"]["bedrock"].dump(), R"({"nether":false})");
  EXPECT_TRUE(is_blocked(d, "bedrock"));
  // A failed save reaches the caller after the change is made.
  EXPECT_THROW(bloco_definir(d, "tnt", {"end"}, true, [](const Json&) { throw std::runtime_error("disco"); }),
               std::runtime_error);
  EXPECT_TRUE(bloco_dims(d, "tnt").end);
}

TEST_F(AmbienteBlocos, PadraoInvalidoAvisaUmaVezEEhPulado) {
  auto c = cfg_regras();
  c["padroes_proibidos"] = {"(quebrado", "_stairs$", 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(_bloqueado_padrao(c, "oak_stairs"));
    EXPECT_FALSE(_bloqueado_padrao(c, "stone"));
  }
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_NE(linhas[0].find("\"(quebrado\""), std::string::npos) << linhas[0];
  // A new list is compiled again (and warns again only for its own faults).
  c["padroes_proibidos"] = {"^stone$"};
  EXPECT_TRUE(_bloqueado_padrao(c, "stone"));
  EXPECT_FALSE(_bloqueado_padrao(c, "oak_stairs"));
  EXPECT_EQ(linhas.size(), 2u);
}

TEST(RegrasBlocos, DimensaoDoJogador) {
  auto c = cfg_regras();
  struct Caso {
    std::vector<std::optional<std::string>> respostas;  // nullopt = the send throws
    std::optional<std::string> esperado;
    std::size_t enviados;
  };
  const Caso casos[] = {
      {{"Steve has the following entity data: \"minecraft:the_nether\""}, "nether", 1},
      {{"no entity", "Test PASSED"}, "overworld", 2},
      {{std::nullopt, "x", "x", "passed"}, "end", 4},
      {{"OK 1", "OK", "SEM_JOGADOR", "TEMPO"}, std::nullopt, 4},
      {{"", std::nullopt}, std::nullopt, 2},
      {{"minecraft:overworldx minecraft:the_end"}, "overworld", 1},
  };
  for (const auto& k : casos) {
    std::vector<std::string> cmds;
    EnviarComando enviar = [&](const std::string& cmd) -> std::optional<std::string> {
      cmds.push_back(cmd);
      const auto& r = k.respostas.at(cmds.size() - 1);
      if (!r) throw std::runtime_error("canal caiu");
      return r;
    };
    EXPECT_EQ(jogador_dimensao(c, enviar), k.esperado);
    EXPECT_EQ(cmds.size(), k.enviados);
    EXPECT_EQ(cmds.at(0), "data get entity Steve Dimension");
    if (cmds.size() > 1) {
      EXPECT_EQ(cmds[1], "execute in minecraft:overworld if entity Steve");
    }
    if (cmds.size() > 3) {
      EXPECT_EQ(cmds[3], "execute in minecraft:the_end if entity Steve");
    }
  }
}
