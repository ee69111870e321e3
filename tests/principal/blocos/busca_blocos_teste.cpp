// The panel's block search (ranking, empty query, records) and blocos_aceitos.txt.
#include <gtest/gtest.h>

#include <sstream>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/blocos_apoio.hpp"
#include "principal/blocos/busca_blocos.hpp"

using namespace blocos_teste;
using namespace principal;

namespace {

Json cfg_busca() {
  Json c = Json::object();
  c["blocos_proibidos"] = {"tnt", "cobweb"};
  c["padroes_proibidos"] = {"_head$"};
  c["blocos_regras"] = {{"wither_skeleton_skull", {{"overworld", true}, {"nether", true}, {"end", true}}},
                        {"cobweb", {{"overworld", true}, {"nether", true}, {"end", true}}}};
  return c;
}

struct Vocab {
  TabelaNomes names;
  NomesPorIdioma idiomas;
};

Vocab vocab() {
  Vocab v;
  auto por = [&](const char* id, const char* pt, const char* en, const char* es) {
    v.names.inserir(id, pt);
    nomes_de(v.idiomas, id, pt, en, es);
  };
  por("stone_bricks", "Tijolos de Pedra", "Stone Bricks", "Ladrillos de piedra");
  por("redstone_block", "Bloco de Redstone", "Block of Redstone", "");
  por("stone", "Pedra", "Stone", "Piedra");
  por("cobblestone", "Pedregulho", "Cobblestone", "Roca");
  por("cobweb", "Teia", "Cobweb", "Telaraña");
  por("bedrock", "Bedrock", "Bedrock", "Lecho de roca");
  por("oak_planks", "Tábuas de Carvalho", "Oak Planks", "");
  por("tnt", "TNT", "TNT", "");
  por("player_head", "Cabeça de Jogador", "Player Head", "");
  return v;
}

std::vector<std::string> ids(const Json& r) {
  std::vector<std::string> s;
  for (const auto& x : r) s.push_back(x.at("id"));
  return s;
}

}  // namespace

TEST(BuscaBlocos, OrdemPorPontuacaoTamanhoENome) {
  auto v = vocab();
  auto c = cfg_busca();
  // stone: equal (0); stone_bricks: a word begins with it (1); cobblestone, redstone: inside (2),
  // the shorter Portuguese name first.
  EXPECT_EQ(ids(blocos_buscar(c, v.names, v.idiomas, "stone")),
            (std::vector<std::string>{"stone", "stone_bricks", "cobblestone", "redstone_block"}));
  EXPECT_EQ(ids(blocos_buscar(c, v.names, v.idiomas, "oak_planks")), (std::vector<std::string>{"oak_planks"}));
  EXPECT_EQ(ids(blocos_buscar(c, v.names, v.idiomas, "Piedra!")),
            (std::vector<std::string>{"stone", "stone_bricks"}));
  EXPECT_EQ(ids(blocos_buscar(c, v.names, v.idiomas, "tabuas carvalho")), (std::vector<std::string>{}));
  EXPECT_EQ(ids(blocos_buscar(c, v.names, v.idiomas, "de carvalho")), (std::vector<std::string>{"oak_planks"}));
  EXPECT_EQ(ids(blocos_buscar(c, v.names, v.idiomas, "zzz")), (std::vector<std::string>{}));
  EXPECT_EQ(blocos_buscar(c, v.names, v.idiomas, "stone", 2).size(), 2u);
  // The same score and length: by name; the same normalised name: the order of names.
  TabelaNomes n;
  n.inserir("b2", "Bbb");
  n.inserir("a1", "Aaa");
  n.inserir("b1", "bbb");
  EXPECT_EQ(ids(blocos_buscar(c, n, {}, "b")), (std::vector<std::string>{"b2", "b1"}));
  EXPECT_EQ(ids(blocos_buscar(c, n, {}, "1")), (std::vector<std::string>{"a1", "b1"}));
}

TEST(BuscaBlocos, ConsultaVaziaEFichas) {
  auto v = vocab();
  auto c = cfg_busca();
  c["blocos_regras"]["zzz_sem_nome"] = {{"end", true}};
  auto r = blocos_buscar(c, v.names, v.idiomas, " ?! ");
  // By normalised name: "teia", "wither_skeleton_skull" (no name), "zzz_sem_nome" (no name).
  EXPECT_EQ(ids(r), (std::vector<std::string>{"cobweb", "wither_skeleton_skull", "zzz_sem_nome"}));
  EXPECT_EQ(r[1].at("nome"), "wither_skeleton_skull");
  EXPECT_EQ(r[0].dump(),
            R"({"id":"cobweb","nome":"Teia","dims":{"overworld":true,"nether":true,"end":true},)"
            R"("padrao":false,"fixo":false,"custom":true})");
  auto b = blocos_buscar(c, v.names, v.idiomas, "bedrock");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].dump(),
            R"({"id":"bedrock","nome":"Bedrock","dims":{"overworld":false,"nether":false,"end":false},)"
            R"("padrao":true,"fixo":true,"custom":false})");
  c.erase("blocos_regras");
  EXPECT_TRUE(blocos_buscar(c, v.names, v.idiomas, "").empty());
}

TEST_F(AmbienteBlocos, ListaDeAceitos) {
  auto v = vocab();
  auto c = cfg_busca();
  c["blocos_regras"]["tnt"] = {{"nether", true}};  // forbidden by the lists, allowed in one
  v.names.inserir("stone_2", "PEDRA");             // normalises like "Pedra": keeps names order
  write_accepted_list(c, {}, v.names);
  EXPECT_EQ(apoio::ler_texto(dados / "blocos_aceitos.txt"),
            "Blocos que os espectadores podem pedir (nome em português):\n\n"
            "Bloco de Redstone   (redstone_block)\n"
            "Pedra   (stone)\n"
            "PEDRA   (stone_2)\n"
            "Pedregulho   (cobblestone)\n"
            "Tábuas de Carvalho   (oak_planks)\n"
            "Teia   (cobweb)\n"
            "Tijolos de Pedra   (stone_bricks)\n"
            "TNT   (tnt)\n");
  // Everything blocked: the heading alone.
  c["blocos_proibidos"] = Json::array();
  c["padroes_proibidos"] = {"."};
  c["blocos_regras"] = Json::object();
  write_accepted_list(c, {}, v.names);
  EXPECT_EQ(apoio::ler_texto(dados / "blocos_aceitos.txt"), "Blocos que os espectadores podem pedir (nome em português):\n\n");
  // A folder that cannot be written reaches the caller.
  definir_pastas_blocos({programa, dados / "nao" / "existe"});
  EXPECT_THROW(write_accepted_list(c, {}, v.names), std::exception);
}
