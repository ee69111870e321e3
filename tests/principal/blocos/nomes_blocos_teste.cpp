// Block-name sources: precedence over a temporary program, data and game folder; the version
// class; the reserve list and the colour table.
#include <gtest/gtest.h>
#include "plataforma/ambiente.hpp"

#include <cstdlib>

#include "tests/principal/apoio/blocos_apoio.hpp"
#include "principal/blocos/nomes_blocos.hpp"

using namespace blocos_teste;
using namespace principal;

TEST(ClasseVersao, NovaNumeracaoSoComVinteESeisPonto) {
  EXPECT_EQ(classe_versao("26.1"), "26.3");
  EXPECT_EQ(classe_versao("26.3"), "26.3");
  EXPECT_EQ(classe_versao("1.21.4"), "1.20.1");
  EXPECT_EQ(classe_versao(""), "1.20.1");
  EXPECT_EQ(classe_versao("26"), "1.20.1");
  EXPECT_EQ(classe_versao_json(Json()), "1.20.1");
  EXPECT_EQ(classe_versao_json(Json(26.3)), "26.3");
  EXPECT_EQ(classe_versao_json(Json(26)), "1.20.1");
}

TEST(ListaDeReserva, ContagensECores) {
  EXPECT_EQ(_COLORS.size(), 16u);
  auto r = fallback_names();
  ASSERT_EQ(r.size(), 142u);
  EXPECT_EQ(r.itens().front().first, "stone");
  EXPECT_EQ(r.itens()[77].first, "glass_pane");
  EXPECT_EQ(*r.achar("lapis_block"), "Bloco de Lápis-lazúli");
  EXPECT_EQ(*r.achar("white_wool"), "Lã Branca");
  EXPECT_EQ(*r.achar("white_concrete"), "Concreto Branco");
  EXPECT_EQ(*r.achar("light_blue_terracotta"), "Terracota Azul Clara");
  EXPECT_EQ(*r.achar("lime_stained_glass"), "Vidro Verde Limao");
  EXPECT_EQ(*r.achar("black_stained_glass"), "Vidro Preto");
  EXPECT_EQ(r.itens()[78].first, "white_wool");
  EXPECT_EQ(r.itens().back().first, "black_stained_glass");
  // A fresh copy every time.
  auto r2 = fallback_names();
  r2.definir("stone", "x");
  EXPECT_EQ(*fallback_names().achar("stone"), "Pedra");
  EXPECT_EQ(idiomas_ativos(Json{{"idiomas_blocos", {"pt"}}}), (std::vector<std::string>{"pt", "en", "es"}));
}

TEST(ParseLang, SoChavesDeBloco) {
  auto t = parse_lang(Json::parse(lingua(3, "Nome")));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t.itens()[0].first, "bloco_0");
  EXPECT_EQ(*t.achar("bloco_2"), "Nome 2");
  EXPECT_FALSE(t.contem("set_spawn"));
  EXPECT_FALSE(t.contem("numero"));
  EXPECT_FALSE(t.contem("bed.occupied"));
  // Names are kept exactly as written.
  auto u = parse_lang(Json{{"block.minecraft.stone", "  Pedra  "}});
  EXPECT_EQ(*u.achar("stone"), "  Pedra  ");
}

using Fontes = AmbienteBlocos;

TEST_F(Fontes, PortuguesSemNadaUsaAReserva) {
  auto [t, d] = load_block_names(cfg_basica());
  EXPECT_EQ(t.size(), 142u);
  EXPECT_EQ(d, "lista de reserva embutida (142 blocos) - veja o README");
  auto [en, den] = carregar_nomes(cfg_basica(), "en");
  EXPECT_TRUE(en.empty());
  EXPECT_EQ(den, "en_us.json indisponível");
  EXPECT_TRUE(linhas.empty());  // missing optional files are no news
}

TEST_F(Fontes, CemNomesNaoBastamCentoEUmSim) {
  blocos_teste::escrever(dados / "pt_br.json", lingua(100, "Cem"));
  blocos_teste::escrever(programa / "blocos_pt_br_1.20.1.json", lingua(101, "Enviado"));
  auto [t, d] = load_block_names(cfg_basica());
  EXPECT_EQ(t.size(), 101u);
  EXPECT_EQ(d, "nomes que vêm com o programa (101 blocos da 1.20.1)");
  EXPECT_TRUE(linhas.empty());  // a short table is passed over silently
  blocos_teste::escrever(dados / "pt_br.json", lingua(101, "Dados"));
  auto [t2, d2] = load_block_names(cfg_basica());
  EXPECT_EQ(d2, "pt_br.json do jogo (101 blocos)");
  EXPECT_EQ(*t2.achar("bloco_0"), "Dados 0");
}

TEST_F(Fontes, PrecedenciaDoPortugues) {
  auto c = cfg_basica();
  // The game's file through the asset indexes: the newer index points at a missing object.
  auto agora = fs::file_time_type::clock::now();
  indice("antigo.json", "pt_br", "aa11", lingua(120, "Jogo"), true, agora - std::chrono::hours(2));
  indice("novo.json", "pt_br", "bb22", "", false, agora);
  blocos_teste::escrever(mc / "assets" / "indexes" / "quebrado.json", "{nao e json");
  // An index whose hash would lead outside the object store is passed over.
  blocos_teste::escrever(raiz.caminho() / "fora.json", lingua(150, "Fora"));
  indice("fora.json", "pt_br", (raiz.caminho() / "fora.json").string(), "", false,
         agora - std::chrono::minutes(1));
  auto achado = find_pt_br_file(c);
  ASSERT_TRUE(achado);
  EXPECT_EQ(*achado, mc / "assets" / "objects" / "aa" / "aa11");
  EXPECT_EQ(load_block_names(c).second, "pt_br.json do jogo (120 blocos)");

  // The data-folder file beats the game's.
  blocos_teste::escrever(dados / "pt_br.json", lingua(130, "Dados"));
  EXPECT_EQ(*find_pt_br_file(c), dados / "pt_br.json");
  EXPECT_EQ(load_block_names(c).first.size(), 130u);

  // The configured file beats both; when it cannot be read, the later places are not tried.
  blocos_teste::escrever(raiz.caminho() / "meu.json", "{quebrado");
  c["arquivo_pt_br"] = (raiz.caminho() / "meu.json").string();
  blocos_teste::escrever(programa / "blocos_pt_br_1.20.1.json", lingua(140, "Enviado"));
  auto [t, d] = load_block_names(c);
  EXPECT_EQ(d, "nomes que vêm com o programa (140 blocos da 1.20.1)");
  EXPECT_TRUE(logou("Não consegui ler " + (raiz.caminho() / "meu.json").string() + ": "));

  // A configured file that does not exist is passed over.
  c["arquivo_pt_br"] = (raiz.caminho() / "nao_existe.json").string();
  EXPECT_EQ(load_block_names(c).first.size(), 130u);
}

// The item names read the same files the block names do: the game's assets, the data-folder copy
// before them, and for Portuguese the configured file first.
TEST_F(Fontes, ArquivoDeLinguaDosItensEhODosBlocos) {
  auto c = cfg_basica();
  EXPECT_EQ(arquivo_lingua(c, "es_es"), std::nullopt);
  const auto agora = fs::file_time_type::clock::now();
  indice("5.json", "es_es", "cc33", lingua(101, "Juego"), true, agora);
  indice("4.json", "pt_br", "dd44", lingua(101, "Jogo"), true, agora - std::chrono::hours(1));
  EXPECT_EQ(arquivo_lingua(c, "es_es"), mc / "assets" / "objects" / "cc" / "cc33");
  EXPECT_EQ(arquivo_lingua(c, "pt_br"), mc / "assets" / "objects" / "dd" / "dd44");
  EXPECT_EQ(arquivo_lingua(c, "pt_br"), find_pt_br_file(c));
  blocos_teste::escrever(dados / "es_es.json", lingua(101, "Datos"));
  EXPECT_EQ(arquivo_lingua(c, "es_es"), dados / "es_es.json");
  blocos_teste::escrever(raiz.caminho() / "meu.json", lingua(101, "Meu"));
  c["arquivo_pt_br"] = (raiz.caminho() / "meu.json").string();
  EXPECT_EQ(arquivo_lingua(c, "pt_br"), raiz.caminho() / "meu.json");
}

TEST_F(Fontes, ArquivoComMarcaDeOrdemDeBytesEhLido) {
  blocos_teste::escrever(dados / "pt_br.json", "\xEF\xBB\xBF" + lingua(101, "Bom"));
  auto [t, d] = load_block_names(cfg_basica());
  EXPECT_EQ(d, "pt_br.json do jogo (101 blocos)");
  EXPECT_FALSE(logou("Não consegui ler"));
}

TEST_F(Fontes, ConteudoQueNaoEhObjetoEhRelatado) {
  blocos_teste::escrever(dados / "pt_br.json", "[1, 2]");
  blocos_teste::escrever(dados / "en_us.json", "\xff\xfe{}");
  EXPECT_EQ(load_block_names(cfg_basica()).first.size(), 142u);
  EXPECT_TRUE(logou("Não consegui ler " + (dados / "pt_br.json").string()));
  EXPECT_EQ(carregar_nomes(cfg_basica(), "en").second, "en_us.json indisponível");
  EXPECT_TRUE(logou("Não consegui ler " + (dados / "en_us.json").string()));
}

TEST_F(Fontes, VersaoNovaPrefereAListaDela) {
  blocos_teste::escrever(dados / "pt_br.json", lingua(150, "Dados"));
  blocos_teste::escrever(programa / "blocos_pt_br_1.20.1.json", lingua(110, "Velha"));
  // Class 26.3 with its Portuguese list missing: the 1.20.1 list, described with the class in use.
  definir_mc_versao("26.3");
  auto [t, d] = load_block_names(cfg_basica());
  EXPECT_EQ(d, "nomes que vêm com o programa (110 blocos da 26.3)");
  EXPECT_EQ(arq_blocos("pt_br"), programa / "blocos_pt_br_1.20.1.json");
  blocos_teste::escrever(programa / "blocos_pt_br_26.3.json", lingua(111, "Nova"));
  EXPECT_EQ(arq_blocos("pt_br"), programa / "blocos_pt_br_26.3.json");
  EXPECT_EQ(load_block_names(cfg_basica()).second, "nomes que vêm com o programa (111 blocos da 26.3)");
  definir_mc_versao("1.20.1");
  EXPECT_EQ(load_block_names(cfg_basica()).second, "pt_br.json do jogo (150 blocos)");
}

TEST_F(Fontes, OrdemDoInglesMudaComAClasse) {
  auto agora = fs::file_time_type::clock::now();
  indice("i.json", "en_us", "cc33", lingua(102, "Game"), true, agora);
  blocos_teste::escrever(programa / "blocos_en_us_1.20.1.json", lingua(103, "Shipped"));
  blocos_teste::escrever(programa / "blocos_en_us_26.3.json", lingua(104, "New"));
  blocos_teste::escrever(dados / "en_us.json", lingua(105, "User"));
  auto c = cfg_basica();
  EXPECT_EQ(carregar_nomes(c, "en").second, "en_us.json (105 blocos)");
  fs::remove(dados / "en_us.json");
  EXPECT_EQ(carregar_nomes(c, "en").second, "en_us.json (102 blocos)");
  fs::remove_all(mc / "assets");
  EXPECT_EQ(carregar_nomes(c, "en").second, "en_us.json (103 blocos)");
  definir_mc_versao("26.3");
  blocos_teste::escrever(dados / "en_us.json", lingua(105, "User"));
  EXPECT_EQ(carregar_nomes(c, "en").second, "en_us.json (104 blocos)");
  fs::remove(programa / "blocos_en_us_26.3.json");
  // The 26.3 list missing: the shipped 1.20.1 list still comes before the user's file.
  EXPECT_EQ(carregar_nomes(c, "en").second, "en_us.json (103 blocos)");
  EXPECT_EQ(carregar_nomes(c, "es").second, "es_es.json indisponível");
}

TEST_F(Fontes, PastaPadraoDoJogoVemDoAmbiente) {
  const char* antes = std::getenv("QZV_PASTA_MINECRAFT");
  std::string guardado = antes ? antes : "";
  plataforma::definir_variavel("QZV_PASTA_MINECRAFT", mc.string());
  EXPECT_EQ(default_mc_dir(), mc);
  auto c = cfg_basica();
  c["pasta_minecraft"] = "";
  EXPECT_EQ(pasta_minecraft(c), mc);
  plataforma::remover_variavel("QZV_PASTA_MINECRAFT");
  const char* casa = std::getenv("HOME");
  if (casa && *casa) {
    EXPECT_EQ(default_mc_dir(), fs::path(casa) / ".minecraft");
  }
  if (antes) plataforma::definir_variavel("QZV_PASTA_MINECRAFT", guardado.c_str());
}

TEST(ListasEnviadas, SoNomesDeBlocoEMaisDeCem) {
  for (const char* nome : {"blocos_en_us_1.20.1.json", "blocos_en_us_26.3.json"}) {
    std::ifstream f(fs::path(VANTIRO_FONTES) / "dados" / nome);
    ASSERT_TRUE(f) << nome;
    auto j = Json::parse(f);
    auto t = parse_lang(j);
    EXPECT_EQ(t.size(), j.size()) << nome;
    EXPECT_GT(t.size(), 900u) << nome;
    EXPECT_EQ(*t.achar("stone"), "Stone");
    EXPECT_EQ(*t.achar("diamond_block"), "Block of Diamond");
  }
}
