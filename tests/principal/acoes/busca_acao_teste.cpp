// Finding the action of a gift: by name, alias, translation and coin value.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/processo.hpp"
#include "principal/acoes/busca_acao.hpp"

using nlohmann::ordered_json;
using principal::Traducao;

namespace {

std::vector<std::string> linhas(const std::string& texto) {
  std::vector<std::string> r;
  std::size_t a = 0;
  while (a <= texto.size()) {
    auto b = texto.find('\n', a);
    r.push_back(texto.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return r;
}

// The first name of the block found, or "-" for none.
std::string achar(const std::string& arquivo, const std::string& gift,
                  std::optional<double> coins = std::nullopt,
                  const ordered_json& cfg = ordered_json::object(), const Traducao& trad = {}) {
  auto a = principal::find_action(cfg, principal::acoes_de_linhas(linhas(arquivo)), trad, gift, coins);
  return a ? a->nome : "-";
}

}  // namespace

TEST(BuscaDeAcao, Variantes) {
  using S = std::set<std::string>;
  EXPECT_EQ(principal::_variantes("hearts"), (S{"hearts", "heart"}));
  EXPECT_EQ(principal::_variantes("heart"), (S{"heart", "hearts"}));
  EXPECT_EQ(principal::_variantes("gus"), (S{"gus", "guss"}));
  EXPECT_EQ(principal::_variantes("rose bouquets"), (S{"rose bouquets", "rose bouquet"}));
  EXPECT_EQ(principal::_variantes(""), (S{""}));
}

TEST(BuscaDeAcao, PorNomeApelidoETraducao) {
  const Traducao trad = {{"galaxy", "Galáxia"}, {"galaxia", "Galáxia"}};
  const ordered_json cfg = {{"presentes_pt", {{"Mimo", "Carinho"}}}};
  struct Caso {
    std::string arquivo, gift, esperado;
  };
  for (const auto& c : std::vector<Caso>{
           {"[Rose]\nsay", "Roses", "Rose"},
           {"[Roses]\nsay", "Rose", "Roses"},
           {"[Gu]\nsay", "Gus", "Gu"},    // through the block's plural; "gus" itself never loses its s
           {"[Rosa]\nsay", "Ros", "-"},
           {"[ROSÉ!]\nsay", "rose", "ROSÉ!"},
           {"[Rosa]\nsay", "Rose", "Rosa"},        // the gift translated by the built-in table
           {"[Rose]\nsay", "Rosa", "Rose"},        // the block's name translated the same way
           {"[Rosa | Rose]\nsay", "Rose", "Rosa"},  // through the alias, in the name pass
           {"[Galáxia]\nsay", "Galaxy", "Galáxia"},  // through the catalog
           {"[Carinho]\nsay", "mimo", "Carinho"},    // through the user's table
           {"[Coração]\nsay", "Duviv Ir", "-"},      // display-only names never match
           {"[Rose]\nsay\n[Rosa]\nsay", "rose", "Rose"},
           {"[Rosa]\nsay\n[Rose]\nsay", "rose", "Rose"},  // the name pass comes before translation
           {"[Leão]\nsay\n[Rosa]\nsay", "Rose", "Rosa"},
           {"[Rose]\nsay", "", "-"},
           {"[Rose]\nsay", "!!!", "-"},
           {"", "Rose", "-"},
       }) {
    SCOPED_TRACE(c.arquivo + " / " + c.gift);
    EXPECT_EQ(achar(c.arquivo, c.gift, std::nullopt, cfg, trad), c.esperado);
  }
}

TEST(BuscaDeAcao, ValorEmMoedas) {
  const std::string com_condicao = "[Rose]\n@moedas 5\nsay\n[Rosa]\nsay\n";
  const std::string com_plural = "[Rose]\n@moedas 5\nsay\n[Roses]\nsay\n";
  const std::string blocos_de_moedas = "[moedas 1]\nsay\n[Rose]\n@moedas 5\nsay\n[Rosa]\nsay\n[Moedas: 10]\nsay";
  struct Caso {
    std::string arquivo, gift;
    std::optional<double> coins;
    std::string esperado;
  };
  for (const auto& c : std::vector<Caso>{
           {com_condicao, "Rose", 5, "Rose"},
           {com_condicao, "Rose", 5.9, "Rose"},  // the fraction is dropped
           {com_condicao, "Rose", 1, "-"},       // matched with another value: no translation pass
           {com_condicao, "Rose", std::nullopt, "Rose"},
           {com_condicao, "Rose", 0, "Rose"},
           {com_plural, "Rose", 1, "Roses"},     // a later key still matches in the name pass
           {blocos_de_moedas, "Rose", 1, "moedas 1"},
           {blocos_de_moedas, "Zzz", 10, "Moedas: 10"},
           {blocos_de_moedas, "Zzz", 3, "-"},
           {blocos_de_moedas, "...", 1, "moedas 1"},  // no name: only the coin pass
           {blocos_de_moedas, "moedas 1", std::nullopt, "-"},  // coin blocks are found only by value
           {"[moedas 0]\nsay", "x", 0, "-"},
           {"[Rose]\n@moedas 0\nsay", "Rose", 7, "Rose"},
       }) {
    SCOPED_TRACE(c.arquivo + " / " + c.gift);
    EXPECT_EQ(achar(c.arquivo, c.gift, c.coins), c.esperado);
  }
}

TEST(BuscaDeAcao, ModoDoChatEArquivoLidoDeNovo) {
  apoio::PastaTemporaria pasta;
  auto arquivo = pasta.caminho() / "acoes_presentes.txt";
  std::ofstream(arquivo) << "[Rose]\nsay plano\n[Rose]\n@modo drops\nsay drops\n";
  const ordered_json drops = {{"modo_chat", "drops"}};
  auto a = principal::find_action(drops, arquivo, {}, "Rose");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linhas, std::vector<std::string>{"say drops"});
  a = principal::find_action(ordered_json::object(), arquivo, {}, "Rose");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linhas, std::vector<std::string>{"say plano"});

  std::ofstream(arquivo) << "[Rose]\nsay editado\n";
  a = principal::find_action(drops, arquivo, {}, "Roses");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linhas, std::vector<std::string>{"say editado"});
  EXPECT_FALSE(principal::find_action(drops, pasta.caminho() / "nao_existe.txt", {}, "Rose"));
}
