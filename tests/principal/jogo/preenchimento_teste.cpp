#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "nucleo/contexto.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "programa/dados/config_padrao.hpp"
#include "principal/jogo/preenchimento.hpp"

namespace {

using json = nlohmann::ordered_json;

const std::string SEL_PREENCHIMENTO = "@e[type=minecraft:marker,tag=tfq3f9c1n7,limit=1]";
const std::string B = "@e[type=minecraft:marker,tag=tfq3f9c1n7,limit=1,distance=0..]";
const std::string GUARDA_STREAMER = "execute as Streamer01 at @s run ";

json padrao() {
  return json::parse(R"({
    "jogador": "Streamer01", "bloquear_end": false, "stronghold_ao_vivo": false,
    "raio_stronghold": 128, "zonas_protegidas": [],
    "profundidade_abaixo": 24, "modo_blocos": "relevo", "altura_relevo_acima": 200,
    "filtros_relevo": ["#minecraft:mineable/pickaxe", "#minecraft:mineable/shovel",
      "#minecraft:mineable/axe", "#minecraft:mineable/hoe", "#minecraft:wool", "minecraft:water",
      "minecraft:lava"],
    "filtros_relevo_extra": ["#minecraft:impermeable", "#minecraft:candles", "minecraft:cobweb",
      "minecraft:slime_block", "minecraft:honey_block", "minecraft:glowstone",
      "minecraft:sea_lantern", "minecraft:redstone_lamp", "minecraft:powder_snow",
      "minecraft:wither_skeleton_skull"],
    "modo_area": "chunk", "altura_acima": 0, "chunk_inteira": true, "ate_a_bedrock": true})");
}

// Installs the protection module's relief-tag answer for the life of a test.
struct EtiquetaRelevo {
  explicit EtiquetaRelevo(std::function<bool(const json&)> ok) {
    principal::servicos_protecao.ligar([ok] {
      principal::ServicosProtecao s;
      s.protecao_relevo_ok = ok;
      return std::make_shared<const principal::ServicosProtecao>(std::move(s));
    });
  }
  ~EtiquetaRelevo() { principal::servicos_protecao.desligar(); }
};

std::vector<std::string> caudas_padrao() {
  std::vector<std::string> t;
  const json cfg = padrao();
  for (const auto* l : {"filtros_relevo", "filtros_relevo_extra"})
    for (const auto& f : cfg[l]) t.push_back(" replace " + f.get<std::string>());
  return t;
}

TEST(Fundo, ExemploComEtiqueta) {
  auto c = principal::build_deep_fill_commands(padrao(), "minecraft:stone", {" replace #qzv:relevo"},
                                               SEL_PREENCHIMENTO, "", 24);
  const std::string h = "execute in minecraft:overworld if entity " + B + " if score " + B + " tfy matches ";
  const std::string t = " minecraft:stone replace #qzv:relevo";
  std::vector<std::string> esperado = {
      h + "-34..92 at " + SEL_PREENCHIMENTO + " run fill ~ -59 ~ ~15 ~-25 ~15" + t,
      h + "93.. at " + SEL_PREENCHIMENTO + " run fill ~ -59 ~ ~15 68 ~15" + t,
      h + "94..220 at " + SEL_PREENCHIMENTO + " run fill ~ 69 ~ ~15 ~-25 ~15" + t,
      h + "221.. at " + SEL_PREENCHIMENTO + " run fill ~ 69 ~ ~15 196 ~15" + t,
      h + "222..343 at " + SEL_PREENCHIMENTO + " run fill ~ 197 ~ ~15 ~-25 ~15" + t,
  };
  EXPECT_EQ(c, esperado);
}

TEST(Fundo, ProfundidadesExtremasEVazios) {
  auto c = principal::build_deep_fill_commands(padrao(), "minecraft:stone", {" replace"}, std::nullopt,
                                               GUARDA_STREAMER, 305);
  ASSERT_EQ(c.size(), 1u);
  const std::string bm = "@e[type=minecraft:marker,tag=tfchunk,limit=1,distance=0..]";
  EXPECT_EQ(c[0], GUARDA_STREAMER + "execute in minecraft:overworld if entity " + bm + " if score " + bm +
                      " tfy matches 247..373 at @e[type=minecraft:marker,tag=tfchunk,limit=1] run "
                      "fill ~ -59 ~ ~15 ~-306 ~15 minecraft:stone replace");
  EXPECT_TRUE(principal::build_deep_fill_commands(padrao(), "minecraft:stone", {" replace"}, SEL_PREENCHIMENTO, "", 389).empty());
  EXPECT_TRUE(principal::build_deep_fill_commands(padrao(), "minecraft:stone", {}, SEL_PREENCHIMENTO, "", 24).empty());
  EXPECT_TRUE(principal::build_whole_chunk_commands("minecraft:stone", {}, SEL_PREENCHIMENTO, "").empty());
  // Two tails: each band writes the half and the whole command of the first, then of the second.
  auto dois = principal::build_deep_fill_commands(padrao(), "minecraft:stone", {" a", " b"}, SEL_PREENCHIMENTO, "", 24);
  ASSERT_EQ(dois.size(), 10u);
  EXPECT_NE(dois[1].find("93.."), std::string::npos);
  EXPECT_EQ(dois[2].substr(dois[2].size() - 2), " b");
}

TEST(ChunkInteira, SeteFaixasPorCauda) {
  auto c = principal::build_whole_chunk_commands("minecraft:stone", {" replace #qzv:relevo"}, SEL_PREENCHIMENTO, "");
  std::vector<std::string> esperado;
  for (auto [d, a, b] : std::vector<std::tuple<std::string, int, int>>{
           {"overworld", -64, 63}, {"overworld", 64, 191}, {"overworld", 192, 319},
           {"the_nether", 0, 127}, {"the_nether", 128, 255}, {"the_end", 0, 127}, {"the_end", 128, 255}})
    esperado.push_back("execute in minecraft:" + d + " at " + B + " run fill ~ " + std::to_string(a) +
                       " ~ ~15 " + std::to_string(b) + " ~15 minecraft:stone replace #qzv:relevo");
  EXPECT_EQ(c, esperado);
  auto sem = principal::build_whole_chunk_commands("minecraft:stone", {" x"}, std::string(), "G ");
  EXPECT_EQ(sem[0], "G execute in minecraft:overworld at @e[type=minecraft:marker,tag=tfchunk,limit=1,"
                    "distance=0..] run fill ~ -64 ~ ~15 63 ~15 minecraft:stone x");
}

TEST(EtiquetaRelevo, SoComOServicoDizendoSim) {
  EXPECT_FALSE(principal::_relevo_numa_etiqueta(padrao()));  // no module system
  {
    EtiquetaRelevo e([](const json&) -> bool { throw std::runtime_error("falhou"); });
    EXPECT_FALSE(principal::_relevo_numa_etiqueta(padrao()));
  }
  {
    EtiquetaRelevo e([](const json& cfg) { return cfg.at("profundidade_abaixo") == 24; });
    EXPECT_TRUE(principal::_relevo_numa_etiqueta(padrao()));
  }
}

std::string fatia_centro(int y, int y2, const std::string& cauda) {
  return GUARDA_STREAMER + "fill ~-8 " + principal::_rel(static_cast<long long>(y)) + " ~-8 ~7 " +
         principal::_rel(static_cast<long long>(y2)) + " ~7 minecraft:stone" + cauda;
}

TEST(Preencher, ExemplosTrabalhados) {
  // 1: defaults at the chunk: only the whole-chunk fills, with the 17 configured filters.
  auto c1 = principal::build_fill_commands(padrao(), "stone", {}, false, SEL_PREENCHIMENTO);
  EXPECT_EQ(c1, principal::build_whole_chunk_commands("minecraft:stone", caudas_padrao(), SEL_PREENCHIMENTO, GUARDA_STREAMER));
  EXPECT_EQ(c1.size(), 7u * 17u);
  // The program's own default table gives the same.
  json tabela = programa::DEFAULT_CONFIG();
  tabela["jogador"] = "Streamer01";
  EXPECT_EQ(principal::build_fill_commands(tabela, "stone", {}, false, SEL_PREENCHIMENTO), c1);

  // 2: centred square, two slices of 17.
  auto c2 = principal::build_fill_commands(padrao(), "stone", {}, true);
  ASSERT_EQ(c2.size(), 34u);
  EXPECT_EQ(c2.front(), fatia_centro(-24, 103, " replace #minecraft:mineable/pickaxe"));
  EXPECT_EQ(c2.back(), fatia_centro(104, 200, " replace minecraft:wither_skeleton_skull"));

  EtiquetaRelevo e([](const json&) { return true; });
  // 3: the tag replaces the configured filters; the duplicate and bedrock go.
  auto c3 = principal::build_fill_commands(padrao(), "stone", {"ochre_froglight", "water", "bedrock"}, true);
  std::vector<std::string> e3 = {
      fatia_centro(-24, 103, " replace #qzv:relevo"), fatia_centro(-24, 103, " replace minecraft:ochre_froglight"),
      fatia_centro(104, 200, " replace #qzv:relevo"), fatia_centro(104, 200, " replace minecraft:ochre_froglight")};
  EXPECT_EQ(c3, e3);

  // 4: lava held: no tag, no lava.
  auto c4 = principal::build_fill_commands(padrao(), "stone", {"ochre_froglight", "water", "bedrock"}, true,
                                           std::nullopt, true);
  ASSERT_EQ(c4.size(), 34u);
  for (const auto& c : c4) EXPECT_EQ(c.find("minecraft:lava"), std::string::npos) << c;
  EXPECT_EQ(c4[16], fatia_centro(-24, 103, " replace minecraft:ochre_froglight"));

  // 5: chunk slices and then the deep fills.
  json cfg5 = padrao();
  cfg5["chunk_inteira"] = false;
  cfg5["altura_relevo_acima"] = 15;
  auto c5 = principal::build_fill_commands(cfg5, "stone");
  std::vector<std::string> e5 = {GUARDA_STREAMER + "execute at @e[type=minecraft:marker,tag=tfchunk,limit=1] run fill ~ ~-24 ~ ~15 ~15 ~15 minecraft:stone replace #qzv:relevo"};
  for (auto& d : principal::build_deep_fill_commands(cfg5, "minecraft:stone", {" replace #qzv:relevo"},
                                                     std::nullopt, GUARDA_STREAMER, 24))
    e5.push_back(d);
  EXPECT_EQ(c5, e5);

  // 7: centred relief, three slices with the tag.
  json cfg7 = padrao();
  cfg7["profundidade_abaixo"] = 64;
  cfg7["altura_relevo_acima"] = 300;
  std::vector<std::string> e7 = {fatia_centro(-64, 63, " replace #qzv:relevo"),
                                 fatia_centro(64, 191, " replace #qzv:relevo"),
                                 fatia_centro(192, 300, " replace #qzv:relevo")};
  EXPECT_EQ(principal::build_fill_commands(cfg7, "stone", {}, true), e7);
}

TEST(Preencher, ColunaEnchePeloArMasNaoPeloIntocavel) {
  // A column fills air as well; it is written as filtered fills so that bedrock and the portal
  // blocks are never replaced.
  json cfg = padrao();
  cfg["modo_blocos"] = "COLUNA";
  auto c = principal::build_fill_commands(cfg, "stone");
  const std::string base = GUARDA_STREAMER + "execute at @e[type=minecraft:marker,tag=tfchunk,limit=1] run fill ~ ~-24 ~ ~15 ~-1 ~15 minecraft:stone";
  std::vector<std::string> esperado = {base + " replace minecraft:air", base + " replace minecraft:cave_air"};
  for (const auto& t : caudas_padrao()) esperado.push_back(base + t);
  EXPECT_EQ(c, esperado);
  cfg["altura_acima"] = 3;
  EXPECT_NE(principal::build_fill_commands(cfg, "stone")[0].find("~-24 ~ ~15 ~2 ~15"), std::string::npos);
  for (const auto& cmd : c) {
    EXPECT_EQ(cmd.find("bedrock"), std::string::npos);
    EXPECT_NE(cmd.find(" replace "), std::string::npos) << "unfiltered: " << cmd;
  }
  cfg.erase("altura_acima");
  EXPECT_ANY_THROW(principal::build_fill_commands(cfg, "stone"));
}

TEST(Preencher, NuncaSemFiltro) {
  json cfg = padrao();
  cfg["filtros_relevo"] = json::array();
  cfg["filtros_relevo_extra"] = nullptr;
  auto c = principal::build_fill_commands(cfg, "stone", {}, true);
  // Both lists empty: the default filters stand in, never a bare " replace".
  EXPECT_EQ(c, principal::build_fill_commands(padrao(), "stone", {}, true));

  json so_agua = padrao();
  so_agua["filtros_relevo"] = json::array({"minecraft:water", " minecraft:water "});
  so_agua["filtros_relevo_extra"] = json::array({"bedrock", "minecraft:bedrock", ""});
  {
    EtiquetaRelevo e([](const json&) { return true; });
    auto w = principal::build_fill_commands(so_agua, "water", {}, true);
    ASSERT_FALSE(w.empty());
    for (const auto& cmd : w) {
      EXPECT_NE(cmd.find(" replace "), std::string::npos) << cmd;
      EXPECT_EQ(cmd.find("#qzv:relevo"), std::string::npos) << cmd;  // the tag follows the settings
      EXPECT_EQ(cmd.find("replace minecraft:water"), std::string::npos) << cmd;
    }
    EXPECT_EQ(w.front(), GUARDA_STREAMER + "fill ~-8 ~-24 ~-8 ~7 ~103 ~7 minecraft:water replace #minecraft:mineable/pickaxe");
  }
}

TEST(Preencher, CasosDeBorda) {
  json cfg = padrao();
  cfg["profundidade_abaixo"] = -5;
  cfg["altura_relevo_acima"] = -3;
  auto c = principal::build_fill_commands(cfg, "stone", {}, true);
  ASSERT_EQ(c.size(), 17u);
  EXPECT_EQ(c[0], fatia_centro(-1, 0, " replace #minecraft:mineable/pickaxe"));
  EXPECT_NE(c[0].find("~-1 ~-8 ~7 ~ ~7"), std::string::npos);

  cfg = padrao();
  cfg["altura_relevo_acima"] = 103;
  EXPECT_EQ(principal::build_fill_commands(cfg, "stone", {}, true).size(), 17u);
  cfg["altura_relevo_acima"] = "104";
  auto dois = principal::build_fill_commands(cfg, "stone", {}, true);
  ASSERT_EQ(dois.size(), 34u);
  EXPECT_EQ(dois[17], fatia_centro(104, 104, " replace #minecraft:mineable/pickaxe"));

  // The requested block is never its own filter.
  auto agua = principal::build_fill_commands(padrao(), "water", {}, true);
  EXPECT_EQ(agua.size(), 32u);
  for (const auto& cmd : agua) EXPECT_EQ(cmd.find("replace minecraft:water"), std::string::npos);

  // Extras: a repeat, the block itself and the untouchable go; a new floor stays last.
  auto ex = principal::build_fill_commands(padrao(), "stone", {"cobweb", "stone", "end_portal_frame", "mud"}, true);
  ASSERT_EQ(ex.size(), 36u);
  EXPECT_EQ(ex[17], fatia_centro(-24, 103, " replace minecraft:mud"));

  // Mode texts compared lower-cased; `centro` wins over the chunk.
  cfg = padrao();
  cfg["modo_area"] = "Centro";
  EXPECT_EQ(principal::build_fill_commands(cfg, "stone"), principal::build_fill_commands(padrao(), "stone", {}, true));
  // An empty marker text is the shared marker.
  cfg = padrao();
  cfg["chunk_inteira"] = false;
  cfg["ate_a_bedrock"] = false;
  auto m = principal::build_fill_commands(cfg, "stone", {}, false, std::string());
  ASSERT_EQ(m.size(), 34u);
  EXPECT_EQ(m[0], GUARDA_STREAMER + "execute at @e[type=minecraft:marker,tag=tfchunk,limit=1] run fill ~ ~-24 ~ ~15 ~103 ~15 minecraft:stone replace #minecraft:mineable/pickaxe");

  json sem = padrao();
  sem.erase("profundidade_abaixo");
  EXPECT_ANY_THROW(principal::build_fill_commands(sem, "stone"));
  sem = padrao();
  sem["profundidade_abaixo"] = "fundo";
  EXPECT_ANY_THROW(principal::build_fill_commands(sem, "stone"));
}

// Filters written in other forms: a namespace repeated or misplaced still names the block it hides,
// a value that is no text is read in its text form, blanks and repeats go.
TEST(Preencher, FiltrosEmOutrasFormas) {
  struct Caso {
    json filtro;
    const char* cauda;  // nullptr: the filter is dropped
  } casos[] = {{"minecraft:minecraft:bedrock", nullptr},
               {"bedrockminecraft:", nullptr},
               {"minecminecraft:raft:bedrock", nullptr},
               {"minecraft:end_portal", nullptr},
               {"end_gateway", nullptr},
               {"minecraft:stone", nullptr},
               {"\u00a0minecraft:mud\t", " replace minecraft:mud"},
               {"minecraft:bedrock_x", " replace minecraft:bedrock_x"},
               {"x:minecraft:glass", " replace x:minecraft:glass"},
               {7, " replace 7"},
               {json::array({"a"}), " replace [\"a\"]"}};
  for (const auto& k : casos) {
    json cfg = padrao();
    cfg["filtros_relevo"] = json::array({"minecraft:dirt", k.filtro, "minecraft:dirt"});
    cfg["filtros_relevo_extra"] = json::array();
    std::vector<std::string> esperado = {fatia_centro(-24, 103, " replace minecraft:dirt")};
    if (k.cauda) esperado.push_back(fatia_centro(-24, 103, k.cauda));
    cfg["altura_relevo_acima"] = 103;
    EXPECT_EQ(principal::build_fill_commands(cfg, "stone", {}, true), esperado) << k.filtro.dump();
  }
}

// The snapshot form writes what the settings form writes, the request's blocked dimensions in its
// guard included.
TEST(Preencher, DaFotoComoDasConfiguracoes) {
  json coluna = padrao();
  coluna["modo_blocos"] = "coluna";
  json fundo = padrao();
  fundo["chunk_inteira"] = false;
  const json configs[] = {padrao(), coluna, fundo};
  for (const json& c : configs) {
    auto foto = std::make_shared<const json>(c);
    for (const std::vector<std::string>& dims : {std::vector<std::string>{}, std::vector<std::string>{"end"}}) {
      auto escopo = nucleo::_DIMS_BLOQ.definir(dims);
      EXPECT_EQ(principal::build_fill_commands(foto, "stone", {"mud"}, false, SEL_PREENCHIMENTO),
                principal::build_fill_commands(c, "stone", {"mud"}, false, SEL_PREENCHIMENTO));
      EXPECT_EQ(principal::build_fill_commands(foto, "stone", {}, true, std::nullopt, true),
                principal::build_fill_commands(c, "stone", {}, true, std::nullopt, true));
    }
  }
}

// The snapshot form keeps a request's filters between requests: over requests on one snapshot that
// differ by one thing at a time (block, extra floors, lava hold, area), and back again, each plan
// writes what the settings form writes, line by line.
TEST(Preencher, PlanoDaFotoEntrePedidos) {
  json coluna = padrao();
  coluna["modo_blocos"] = "coluna";
  json fundo = padrao();
  fundo["chunk_inteira"] = false;
  struct Pedido {
    const char* bloco;
    std::vector<std::string> extras;
    bool centro, lava;
  };
  const std::vector<Pedido> pedidos = {
      {"stone", {}, false, false},        {"stone", {"mud"}, false, false}, {"dirt", {"mud"}, false, false},
      {"dirt", {"mud"}, false, true},     {"dirt", {"mud"}, true, true},    {"dirt", {}, true, true},
      {"stone", {}, false, false},        {"water", {"water"}, false, false},
  };
  for (const json& c : {padrao(), coluna, fundo}) {
    auto foto = std::make_shared<const json>(c);
    for (int volta = 0; volta < 2; ++volta)
      for (const Pedido& p : pedidos) {
        const auto esperado = principal::build_fill_commands(c, p.bloco, p.extras, p.centro, SEL_PREENCHIMENTO, p.lava);
        const principal::PlanoFills plano =
            principal::plano_fills(foto, p.bloco, p.extras, p.centro, SEL_PREENCHIMENTO, p.lava);
        ASSERT_EQ(plano.size(), esperado.size()) << p.bloco;
        ASSERT_FALSE(plano.empty());
        for (std::size_t i = 0; i < esperado.size(); ++i) EXPECT_EQ(plano.comando(i), esperado[i]) << i;
        EXPECT_EQ(principal::build_fill_commands(foto, p.bloco, p.extras, p.centro, SEL_PREENCHIMENTO, p.lava),
                  esperado);
      }
  }
}

TEST(Rel, Coordenadas) {
  EXPECT_EQ(principal::_rel(0LL), "~");
  EXPECT_EQ(principal::_rel(0.0), "~");
  EXPECT_EQ(principal::_rel(-1LL), "~-1");
  EXPECT_EQ(principal::_rel(5LL), "~5");
  EXPECT_EQ(principal::_rel(2.5), "~2.5");
  EXPECT_EQ(principal::_rel(-3.0), "~-3.0");
}

}  // namespace
