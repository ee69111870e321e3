// Portuguese gift names: the built-in table, the user's table, the catalog, and the report of
// names nobody translated.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "apoio/processo.hpp"
#include "principal/acoes/nomes_presentes.hpp"
#include "apoio/captura.hpp"

using nlohmann::ordered_json;
using principal::Traducao;

// Checks the path from a gift's received name to its Portuguese one at three levels: the tables,
// the silent lookup gift_pt_quiet, which answers an empty string when no source knows the name,
// and gift_name_pt, which falls back to "um presente" and reports the unknown name. The report
// goes to the console and to presentes_sem_traducao.txt. What was already reported lives in a set
// the caller owns and passes through OndeReportar, so calls sharing a set count as one run and a
// fresh set starts another.
TEST(NomesEmPortugues, TabelaEmbutidaCompleta) {
  // The whole table, row by row and in order.
  const std::vector<std::pair<std::string, std::string>> esperado = {
      {"Rose", "Rosa"}, {"Soccer Ball", "Bola de futebol"}, {"White Rose", "Rosa branca"},
      {"Capybara", "Capivara"}, {"Basketball", "Bola de basquete"}, {"TikTok", "TikTok"}, {"GG", "GG"},
      {"Finger Heart", "Coração de dedos"}, {"Doughnut", "Rosquinha"}, {"Perfume", "Perfume"},
      {"Hand Hearts", "Mãos de coração"}, {"Love You", "Eu te amo"}, {"I love you", "Eu te amo"},
      {"Paper Crane", "Grou de papel"}, {"Cap", "Boné"}, {"Hat and Mustache", "Chapéu e bigode"},
      {"Heart", "Coração"}, {"Hearts", "Coração"}, {"Corações", "Coração"}, {"Confetti", "Confete"},
      {"Corgi", "Corgi"}, {"Money Gun", "Pistola de dinheiro"}, {"Sunglasses", "Óculos de sol"},
      {"Swan", "Cisne"}, {"Train", "Trem"}, {"Galaxy", "Galáxia"}, {"Sports Car", "Carro esportivo"},
      {"Gem Gun", "Pistola de gemas"}, {"Diamond Ring", "Anel de diamante"}, {"Lion", "Leão"},
      {"TikTok Universe", "Universo TikTok"}, {"Universe", "Universo"},
      {"Interstellar", "Interestelar"}, {"Drama Queen", "Rainha do drama"}, {"Butterfly", "Borboleta"},
      {"Panda", "Panda"}, {"Bubble Gum", "Chiclete"}, {"Little Crown", "Coroinha"}, {"Crown", "Coroa"},
      {"Fireworks", "Fogos de artifício"}, {"Birthday Cake", "Bolo de aniversário"},
      {"Cake Slice", "Fatia de bolo"}, {"Ice Cream Cone", "Sorvete"}, {"Lollipop", "Pirulito"},
      {"Rainbow", "Arco-íris"}, {"TikTok Stars", "Estrelas TikTok"},
      {"Thunder Falcon", "Falcão do trovão"}, {"Fire Phoenix", "Fênix de fogo"},
      {"Dragon Flame", "Chama do dragão"}, {"Money Rain", "Chuva de dinheiro"},
      {"Rose Bouquet", "Buquê de rosas"}, {"Bouquet", "Buquê"}, {"Thumbs Up", "Joinha"},
      {"Pegasus", "Pégaso"}, {"Unicorn", "Unicórnio"}, {"Lightning", "Raio"}, {"Planet", "Planeta"},
      {"Rocket", "Foguete"}, {"Yacht", "Iate"}, {"Castle", "Castelo"}, {"Diamond", "Diamante"},
  };
  const auto& escritos = principal::gifts_pt_escritos();
  // Guards the expected list itself: a row lost from it by accident stops the test before the
  // comparison.
  ASSERT_EQ(esperado.size(), 61u);
  // Copying into a vector of string pairs makes the comparison cover the order of the rows as well
  // as their text.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>(escritos.begin(), escritos.end())), esperado);
  // Every row keeps its own key once normalised.
  EXPECT_EQ(principal::GIFTS_PT().size(), 61u);
  // Keys are normalised: the row written as "Corações" is found in lower case and without accents.
  EXPECT_EQ(principal::GIFTS_PT().at("coracoes"), "Coração");
  EXPECT_EQ(principal::GIFTS_PT().at("fireworks"), "Fogos de artifício");
  EXPECT_EQ(principal::GIFTS_PT().at("thunder falcon"), "Falcão do trovão");
  EXPECT_EQ(principal::GIFTS_SO_NA_TELA().at("heart me"), "Coração");
  // "Duviv Ir" has a translation, but its first word alone must not be a key.
  EXPECT_EQ(principal::GIFTS_SO_NA_TELA().count("duviv"), 0u);
}

TEST(NomesEmPortugues, ConsultaSilenciosa) {
  // Catalog keys are given already normalised, "galaxia" for "Galáxia".
  const Traducao trad = {{"galaxia", "Galáxia"}, {"rosa", "Rosa"}, {"mystery", "Mistério"}};
  const ordered_json vazio = ordered_json::object();
  // The key "ROSE" must answer for the gift "rose", so the user's keys are normalised too; the
  // number 7 comes back as the text "7".
  const ordered_json usuario = {{"presentes_pt", {{"ROSE", "Rosinha"}, {"Lion", ""}, {"Coisa", 7}}}};
  struct Caso {
    // A pointer lets rows share the two settings objects above, which outlive the loop.
    const ordered_json* cfg;
    std::string gift, esperado;
  };
  for (const auto& c : std::vector<Caso>{
           {&vazio, "Rose", "Rosa"}, {&vazio, "rose", "Rosa"}, {&vazio, "ROSE!", "Rosa"},
           {&usuario, "rose", "Rosinha"},
           {&usuario, "Lion", "Leão"},  // an empty value of the user's table goes on to the next source
           {&usuario, "coisa", "7"},
           {&vazio, "Duviv Ir", "Coração"}, {&vazio, "Heart-Me", "Coração"},
           {&vazio, "Rosa", "Rosa"},  // only through the catalog
           {&vazio, "Mystery", "Mistério"}, {&vazio, "Nada Disso", ""}, {&vazio, "!!!", ""},
       }) {
    SCOPED_TRACE(c.gift);
    EXPECT_EQ(principal::gift_pt_quiet(*c.cfg, trad, c.gift), c.esperado);
  }
  // With an empty catalog "Rosa" finds nothing: the silent lookup searches the built-in table by
  // its English names, not by its Portuguese values.
  EXPECT_EQ(principal::gift_pt_quiet(vazio, Traducao{}, "Rosa"), "");
  // A setting that is not a table counts as empty.
  EXPECT_EQ(principal::gift_pt_quiet({{"presentes_pt", "x"}}, Traducao{}, "Rose"), "Rosa");
}

TEST(NomesEmPortugues, NomeDoAnuncioEAvisoUmaVezPorRodada) {
  apoio::PastaTemporaria pasta;
  auto acoes = pasta.caminho() / "acoes_presentes.txt";
  // Both names in the header count as known, "OUTRO" matching "Outro" despite the case; the long
  // one is shown cut to 24 characters. The temporary stream closes at the end of this statement,
  // so the text is on disk before the first lookup.
  std::ofstream(acoes) << "[Presente Novo Muito Comprido Demais | Outro]\nsay oi\n";
  std::set<std::string> avisados;
  principal::OndeReportar onde{acoes, pasta.caminho(), avisados};
  // Values count as well as keys: "Meu Nome" makes the gift "meu nome" known, shown as received.
  const ordered_json cfg = {{"presentes_pt", {{"Lion", ""}, {"Rose", "Rosinha"}, {"Abc", "Meu Nome"}}}};
  const Traducao trad = {{"mystery box", "Caixa misteriosa"}};
  struct Caso {
    std::string gift, esperado;
  };
  apoio::capturar_saida();
  for (const auto& c : std::vector<Caso>{
           {"Rose", "Rosinha"},
           {"Lion", ""},  // the user's empty value wins here
           {"Duviv Ir", "Coração"},
           {"Mystery Box", "Caixa misteriosa"},
           {" Rosa ", "Rosa"},  // a Portuguese name of the built-in table is shown as received
           {"meu nome", "meu nome"},
           {"Presente Novo Muito Comprido Demais", "Presente Novo Muito Comp"},
           {"OUTRO", "OUTRO"},
           {"...", "um presente"},
       }) {
    SCOPED_TRACE(c.gift);
    EXPECT_EQ(principal::gift_name_pt(cfg, trad, c.gift, onde), c.esperado);
  }
  // None of the rows above may leave a trace, not even "...", which gets the generic name without
  // being reported.
  EXPECT_EQ(apoio::saida_capturada(), "");
  EXPECT_TRUE(avisados.empty());
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "presentes_sem_traducao.txt"));

  apoio::capturar_saida();
  EXPECT_EQ(principal::gift_name_pt(cfg, trad, "Zorp\nFalso", onde), "um presente");
  // The line break and the capital letters vanish in normalising, so this is the same name as the
  // call before and adds no second report.
  EXPECT_EQ(principal::gift_name_pt(cfg, trad, "zorp falso", onde), "um presente");
  EXPECT_EQ(principal::gift_name_pt(cfg, trad, "Blip", onde), "um presente");
  std::string saida = apoio::saida_capturada();
  // The console line stays one line: the viewer's line break shows as a blank.
  EXPECT_NE(saida.find("Presente sem tradução: 'Zorp Falso' (apareceu como 'um presente'). "
                       "Acrescente em config.json -> presentes_pt, ex.: \"presentes_pt\": {\"Rose\": \"Rosa\"}"),
            std::string::npos)
      << saida;
  // The search is case-sensitive, so it would catch a report of the second spelling only.
  EXPECT_EQ(saida.find("zorp falso"), std::string::npos);
  // One line per name, control characters removed.
  EXPECT_EQ(apoio::ler_texto(pasta.caminho() / "presentes_sem_traducao.txt"), "ZorpFalso\nBlip\n");

  // A new run reports again.
  std::set<std::string> outra_rodada;
  // Only the set is new; the folder is the same, so the second "Blip" below also shows that the
  // list is appended to, not rewritten.
  principal::OndeReportar onde2{acoes, pasta.caminho(), outra_rodada};
  apoio::capturar_saida();
  EXPECT_EQ(principal::gift_name_pt(cfg, trad, "Blip", onde2), "um presente");
  apoio::saida_capturada();
  EXPECT_EQ(apoio::ler_texto(pasta.caminho() / "presentes_sem_traducao.txt"), "ZorpFalso\nBlip\nBlip\n");
}

TEST(NomesEmPortugues, ListaInacessivelNaoImpedeOResultado) {
  apoio::PastaTemporaria pasta;
  std::set<std::string> avisados;
  // Neither the actions file nor the report's folder exists, so the list cannot be written.
  principal::OndeReportar onde{pasta.caminho() / "sem_acoes.txt", pasta.caminho() / "nao" / "existe",
                               avisados};
  apoio::capturar_saida();
  EXPECT_EQ(principal::gift_name_pt(ordered_json::object(), Traducao{}, "Blip", onde), "um presente");
  apoio::saida_capturada();
  // The name is marked as reported, under its normalised key, even though writing the list failed.
  EXPECT_EQ(avisados.count("blip"), 1u);
}
