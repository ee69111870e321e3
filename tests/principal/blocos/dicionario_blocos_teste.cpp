// The block dictionary: table counts, the worked example of seven blocks, precedence between
// names, aliases and loose keys, and the resolver of the console command.
#include <gtest/gtest.h>

#include <set>

#include "tests/principal/apoio/blocos_apoio.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/normalizar.hpp"

using namespace blocos_teste;
using namespace principal;

namespace {

NomesPorIdioma sete_blocos() {
  NomesPorIdioma n;
  auto por = [&](const char* id, const char* pt, const char* en, const char* es) { nomes_de(n, id, pt, en, es); };
  por("diamond_block", "Bloco de Diamante", "Block of Diamond", "Bloque de diamante");
  por("stone", "Pedra", "Stone", "Piedra");
  por("snow", "Neve", "Snow", "Nieve");
  por("snow_block", "Bloco de Neve", "Snow Block", "Bloque de nieve");
  por("oak_planks", "Tábuas de Carvalho", "Oak Planks", "Tablones de roble");
  por("clay", "Argila", "Clay", "Arcilla");
  por("mud", "Lama", "Mud", "Barro");
  return n;
}

Json cfg_com_apelido() { return Json{{"apelidos", {{"Rochona", "minecraft:stone"}}}}; }

const std::vector<std::string> TODOS = {"pt", "en", "es"};

std::string id_de(const Dicionario& d, const std::string& chave) {
  const std::string* v = d.mapping.achar(chave);
  return v ? *v : "(nada)";
}

}  // namespace

TEST(TabelasDoVocabulario, ContagensETranscricao) {
  const auto& base = BASE_ALIASES();
  std::set<std::string_view> chaves;
  int cabecas = 0, en = 0, neutras = 0;
  for (const auto& a : base) {
    chaves.insert(a.chave);
    EXPECT_EQ(norm(a.chave), a.chave);
    if (a.id == "wither_skeleton_skull") ++cabecas;
    if (a.classe == ClasseApelido::en) ++en;
    if (a.classe == ClasseApelido::neutro) ++neutras;
  }
  EXPECT_EQ(base.size(), 455u);
  EXPECT_EQ(chaves.size(), 455u);
  EXPECT_EQ(cabecas, 339);
  EXPECT_EQ(base.size() - cabecas + 6, 122u);
  EXPECT_EQ(neutras, 7);  // tnt, lava, bedrock, glowstone, magma, slime, redstone
  EXPECT_EQ(en, 24);
  EXPECT_TRUE(chaves.count("caveira de esqueleto da esqueleto de whiter"));
  EXPECT_TRUE(chaves.count("cranio witer"));

  const auto& es = ALIASES_ES();
  std::set<std::string_view> chaves_es;
  int em_ambas = 0, divergem = 0;
  for (const auto& a : es) {
    chaves_es.insert(a.chave);
    for (const auto& b : base)
      if (b.chave == a.chave) {
        ++em_ambas;
        if (b.id != a.id) ++divergem;
      }
  }
  EXPECT_EQ(es.size(), 47u);
  EXPECT_EQ(chaves_es.size(), 47u);
  EXPECT_EQ(em_ambas, 10);
  EXPECT_EQ(divergem, 1);  // barro: clay / mud

  EXPECT_EQ(FILLER_INICIO.size(), 32u);
  EXPECT_EQ(FILLER_FIM.size(), 9u);
  EXPECT_EQ(std::set<std::string_view>(FILLER_INICIO.begin(), FILLER_INICIO.end()).size(), 32u);
  EXPECT_EQ(NAO_COBERTOS().size(), 251u);
  for (const char* id : {"lime_candle_cake", "black_stained_glass_pane", "zombie_wall_head", "air"})
    EXPECT_TRUE(NAO_COBERTOS().count(id)) << id;
}

TEST(Dicionario, ExemploDeSeteBlocos) {
  auto d = montar_dicionario(cfg_com_apelido(), TODOS, sete_blocos());
  EXPECT_EQ(d.mapping.size(), 40u);
  const std::pair<const char*, const char*> linhas[] = {
      {"bloco de diamante", "diamond_block"}, {"diamante", "diamond_block"},
      {"block of diamond", "diamond_block"},  {"diamond block", "diamond_block"},
      {"diamond", "diamond_block"},           {"bloque diamante", "diamond_block"},
      {"neve", "snow_block"},                 {"snow", "snow_block"},
      {"barro", "mud"},                       {"tabua carvalho", "oak_planks"},
      {"rochona", "stone"},                   {"ar", "air"},
  };
  for (const auto& [k, id] : linhas) EXPECT_EQ(id_de(d, k), id) << k;
  EXPECT_FALSE(d.mapping.contem("terra"));  // dirt is not among the names
  EXPECT_EQ(d.names.size(), 7u);
  EXPECT_EQ(*d.names.achar("stone"), "Pedra");
  EXPECT_TRUE(d.origem.empty());
}

TEST(Dicionario, PrecedenciaEntreFontes) {
  auto n = sete_blocos();
  // With Spanish off, "barro" is the built-in alias to clay.
  auto sem_es = montar_dicionario(Json::object(), {"pt", "en"}, n);
  EXPECT_EQ(id_de(sem_es, "barro"), "clay");
  EXPECT_FALSE(sem_es.mapping.contem("piedra"));
  // Id-derived keys and English-class aliases need English; neutral aliases never do.
  auto so_pt = montar_dicionario(Json::object(), {"pt"}, n);
  EXPECT_FALSE(so_pt.mapping.contem("diamond block"));
  EXPECT_FALSE(so_pt.mapping.contem("diamond"));
  EXPECT_EQ(id_de(so_pt, "neve"), "snow_block");
  auto so_en = montar_dicionario(Json::object(), {"en"}, n);
  EXPECT_FALSE(so_en.mapping.contem("diamante"));
  EXPECT_EQ(id_de(so_en, "diamond"), "diamond_block");
  EXPECT_EQ(*so_en.names.achar("stone"), "Stone");  // main language's display names
  n["pt"].inserir("tnt", "TNT");
  n["pt"].inserir("lava", "Lava");
  auto so_es = montar_dicionario(Json::object(), {"es"}, n);
  EXPECT_EQ(id_de(so_es, "tnt"), "tnt");
  EXPECT_EQ(id_de(so_es, "agua"), "water");  // special id outside the names
  EXPECT_FALSE(so_es.mapping.contem("ar"));  // Portuguese-class alias
  // English main language, Portuguese fills the ids English lacks.
  n["en"] = TabelaNomes{};
  n["en"].inserir("stone", "Stone");
  auto en_primeiro = montar_dicionario(Json::object(), {"en", "pt"}, n);
  EXPECT_EQ(*en_primeiro.names.achar("stone"), "Stone");
  EXPECT_EQ(*en_primeiro.names.achar("clay"), "Argila");
  EXPECT_EQ(en_primeiro.names.itens().front().first, "stone");
}

TEST(Dicionario, NomesAntesDeFormasDerivadasEApelidosPorCima) {
  NomesPorIdioma n;
  // "Pedra Lisa" is the Portuguese name of smooth_stone; another block's English name normalises
  // the same: the main language keeps the key.
  n["pt"].inserir("smooth_stone", "Pedra Lisa");
  n["pt"].inserir("stone", "Pedra");
  n["pt"].inserir("oak_planks", "Tábuas de Carvalho");
  n["en"].inserir("stone", "pedra lisa");
  n["en"].inserir("oak_planks", "Oak Planks");
  Json cfg = {{"apelidos", {{"Pedra", "minecraft:oak_planks"}, {"vazio", ""}, {"!!!", "stone"}}}};
  auto d = montar_dicionario(cfg, {"pt", "en"}, n);
  EXPECT_EQ(id_de(d, "pedra lisa"), "smooth_stone");
  EXPECT_EQ(id_de(d, "pedra"), "oak_planks");  // a user alias beats the name and the alias
  EXPECT_EQ(id_de(d, "vazio"), "");             // an empty alias makes the key resolve to nothing
  // "tabuas" and "tabua" are both built-in keys; loose keys never displace an exact one.
  EXPECT_EQ(id_de(d, "tabuas"), "oak_planks");
  EXPECT_EQ(id_de(d, "tabua"), "oak_planks");
  EXPECT_EQ(id_de(d, "tabua carvalho"), "oak_planks");
  // Loose keys come last: the first key that gives one decides.
  std::vector<std::string> ordem;
  for (const auto& [k, id] : d.mapping) ordem.push_back(k);
  auto pos = [&](const std::string& k) { return std::find(ordem.begin(), ordem.end(), k) - ordem.begin(); };
  EXPECT_LT(pos("tabuas de carvalho"), pos("tabua carvalho"));
}

TEST(ResolverBloco, CasosDoConsole) {
  auto d = montar_dicionario(cfg_com_apelido(), TODOS, sete_blocos());
  std::vector<std::string> reparos;
  vocabulario::ReparoDigitacao fuzzy = [&](const std::string& k) -> std::optional<std::string> {
    reparos.push_back(k);
    if (k == "diamnte") return "diamond_block";
    return std::nullopt;
  };
  auto r = [&](std::string_view t) { return vocabulario::resolver_bloco(d.mapping, d.names, t, fuzzy); };
  EXPECT_EQ(r("Minecraft:Stone"), "stone");
  EXPECT_EQ(r("  MINECRAFT:STONE  "), "stone");
  EXPECT_EQ(r("snow"), "snow");  // an id typed exactly wins over the dictionary's snow_block
  EXPECT_EQ(r("blocos de diamantes"), "diamond_block");
  EXPECT_EQ(r("Rochona"), "stone");
  EXPECT_TRUE(reparos.empty());
  EXPECT_EQ(r("diamnte"), "diamond_block");
  EXPECT_EQ(r("pedar"), std::nullopt);
  EXPECT_EQ(reparos, (std::vector<std::string>{"diamnte", "pedar"}));
  reparos.clear();
  EXPECT_EQ(r(""), std::nullopt);
  EXPECT_EQ(r("?!... "), std::nullopt);
  EXPECT_TRUE(reparos.empty());  // nothing to repair
  // A stored empty id counts as nothing found.
  auto c = cfg_com_apelido();
  c["apelidos"]["vazio"] = "";
  auto d2 = montar_dicionario(c, TODOS, sete_blocos());
  EXPECT_EQ(vocabulario::resolver_bloco(d2.mapping, d2.names, "vazio", {}), std::nullopt);
}

using Construcao = AmbienteBlocos;

TEST_F(Construcao, ComAsListasDoProgramaEOrigem) {
  for (const char* nome : {"blocos_en_us_1.20.1.json", "blocos_en_us_26.3.json"})
    fs::copy_file(fs::path(VANTIRO_FONTES) / "dados" / nome, programa / nome);
  auto d = build_dictionary(cfg_basica());
  EXPECT_GE(d.mapping.size(), 100u);
  EXPECT_TRUE(d.names.contem("stone"));
  EXPECT_EQ(*d.names.achar("stone"), "Pedra");
  EXPECT_EQ(id_de(d, "pedra"), "stone");
  EXPECT_EQ(id_de(d, "block of diamond"), "diamond_block");
  // names is the main language (Portuguese) only: English-only ids are not requestable.
  EXPECT_FALSE(d.names.contem("acacia_button"));
  EXPECT_FALSE(d.mapping.contem("acacia button"));
  EXPECT_EQ(d.origem,
            "pt: lista de reserva embutida (142 blocos) - veja o README + en: en_us.json (988 blocos) + "
            "es: es_es.json indisponível");
  EXPECT_TRUE(logou("Aviso: sem nomes de blocos em 'es' (es_es.json indisponível); esse idioma não vai funcionar."));
  auto n = nomes_idiomas();
  EXPECT_EQ(n->at("en").size(), 988u);
  EXPECT_EQ(n->at("pt").size(), 142u);
  EXPECT_TRUE(n->at("es").empty());
}
