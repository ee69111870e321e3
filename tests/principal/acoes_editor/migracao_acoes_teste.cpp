// The start-up steps on the actions file (new file, LivePix action, one list for all modes), the
// first Bedrock list through the translator, and the editor's catalog.
#include <gtest/gtest.h>

#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/catalogo_acoes.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"
#include "principal/acoes_editor/ganchos_acoes_editor.hpp"
#include "principal/acoes_editor/migracao_acoes.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "tests/principal/acoes_editor/ambiente_editor.hpp"

namespace {

using J = nlohmann::ordered_json;
using teste::escrever;
using teste::ler;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

std::string lp(const std::string& q) {
  std::string r;
  for (const auto& l : principal::LP_ACAO_TEXTO) r += l + q;
  return r;
}

class MigracaoAcoes : public teste::AmbienteEditor {};

// The same text with every line end as CR LF.
std::string em_crlf_teste(const std::string& t) {
  std::string r;
  for (char c : t) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return r;
}

TEST_F(MigracaoAcoes, ArquivoNovo) {
  EXPECT_TRUE(principal::criar_acoes_se_faltar());
  // CR LF on every system, no byte-order mark.
  EXPECT_EQ(ler(java()), em_crlf_teste(principal::ACOES_MODELO));
  EXPECT_EQ(std::count(principal::ACOES_MODELO.begin(), principal::ACOES_MODELO.end(), '\n'), 8);
  EXPECT_TRUE(principal::load_actions(java()).vazio());
  EXPECT_FALSE(principal::criar_acoes_se_faltar());
  // With ready-made actions, they follow the template and the reader finds exactly them.
  principal::acoes_padrao.ligar([] { return std::string("\n[Pronta]\nsay pronta\n"); });
  EXPECT_EQ(principal::acoes_modelo_novo(), principal::ACOES_MODELO + "\n[Pronta]\nsay pronta\n");
  fs::remove(java());
  EXPECT_TRUE(principal::criar_acoes_se_faltar());
  EXPECT_EQ(ler(java()), em_crlf_teste(principal::ACOES_MODELO + "\n[Pronta]\nsay pronta\n"));
  const principal::MapaAcoes lidas = principal::load_actions(java());
  ASSERT_EQ(lidas.tamanho(), 1u);
  EXPECT_EQ(lidas.entradas()[0].second->linhas, V{"say pronta"});
  principal::acoes_padrao.desligar();
}

TEST_F(MigracaoAcoes, AcaoLivePix) {
  struct Caso {
    std::string antes;
    std::string depois;  // empty: unchanged, no copy
  };
  const std::vector<Caso> casos = {
      {"[Rosa]\nsay a\n\n\n\n", "[Rosa]\nsay a\n\n\n" + lp("\n")},
      {"", "\n\n" + lp("\n")},
      {"\xEF\xBB\xBF[Rosa]\r\nsay a\r\n", "\xEF\xBB\xBF[Rosa]\r\nsay a\r\n\r\n\r\n" + lp("\r\n")},
      {"[Doação | LivePix]\n[Live Pix]\n[Live-Pix]\n", "[Doação | LivePix]\n[Live Pix]\n[Live-Pix]\n\n\n" + lp("\n")},
      {"[LIVEPIX]\n", ""},
      {"[ livepix | doação ]\n", ""},
      {"[LívePix]\n", ""},
      {"# x\n[Rosa]\n[LivePix!]\n@modo drops\n", ""},
  };
  for (const auto& c : casos) {
    std::filesystem::remove_all(copias());
    escrever(java(), c.antes);
    EXPECT_EQ(principal::garantir_acao_livepix(), !c.depois.empty()) << c.antes;
    EXPECT_EQ(ler(java()), c.depois.empty() ? c.antes : c.depois) << c.antes;
    EXPECT_EQ(copias_de("acoes_presentes").size(), c.depois.empty() ? 0u : 1u) << c.antes;
    // A second call finds it.
    EXPECT_FALSE(principal::garantir_acao_livepix());
  }
  std::filesystem::remove(java());
  EXPECT_FALSE(principal::garantir_acao_livepix());
  EXPECT_FALSE(std::filesystem::exists(java()));
  // A list that cannot be replaced: a diary entry, false, the file as it was.
  escrever(java(), "[Rosa]\n");
  std::filesystem::create_directory(java().string() + ".tmp");
  escrever(java().string() + ".tmp/x", "x");
  EXPECT_FALSE(principal::garantir_acao_livepix());
  EXPECT_EQ(ler(java()), "[Rosa]\n");
  EXPECT_NE(corpo().find("erro de programa em criar a ação LivePix:"), std::string::npos) << corpo();
}

TEST_F(MigracaoAcoes, UmaListaParaTodosOsModos) {
  struct Caso {
    V antes;
    V depois;
    std::size_t mudancas;
  };
  const std::vector<Caso> casos = {
      {{"[Rose]", "a", "[Rose]", "b"}, {"[Rose]", "a", "[Rose]", "b"}, 0},
      {{"[Rose]", "@modo chunks", "a", "", "# Rose  (modo )", "[Rose]", "b"}, {"", "# Rose  (modo )", "[Rose]", "b"}, 1},
      {{"[Rose]", "@modo comandos", "a", "[Rose]", "b"}, {"[Rose]", "a"}, 2},
      {{"[Rosa]", "@moedas 1", "@modo chunks", "[rosa]", "@moedas 5", "@modo drops"},
       {"[Rosa]", "@moedas 1", "[rosa]", "@moedas 5"}, 2},
      {{"[Rosa]", "@modo drops", "[Rosa]", "@moedas 5", "@modo chunks"}, {"[Rosa]", "@moedas 5"}, 2},
      {{"[Coração]", "@modo drops", "[coracao!]", "@modo aleatorio"}, {"[Coração]"}, 2},
      {{"[Rosa]", "@modo xyz", "[Rosa | Leão]", "@modo aleatorio", "[Dado]", "@modo xyz"},
       {"[Rosa | Leão]", "[Dado]"}, 3},
      {{"antes", "[A]", "@modo drops", "x", "[A]", "@modo drops", "y"}, {"antes", "[A]", "x"}, 2},
      {{"[A]", "  @MODO Drops", "@modo", "@modox", "say @modo", "@modo_x", "# fim", "", "[B]", "@modo chunks"},
       {"[A]", "@modox", "say @modo", "@modo_x", "# fim", "", "[B]"}, 2},
  };
  for (const auto& c : casos) {
    auto [linhas, n] = principal::acoes_unificar_modos(c.antes);
    EXPECT_EQ(linhas, c.depois) << c.antes.front();
    EXPECT_EQ(n, c.mudancas) << c.antes.front();
  }
}

TEST_F(MigracaoAcoes, JuntarNaPartida) {
  escrever(java(), "\xEF\xBB\xBF[Rose]\r\n@modo chunks\r\na\r\n[Rose]\r\nb\r\n");
  J cfg = J::object();
  EXPECT_TRUE(principal::acoes_migrar_todos_modos(cfg));
  EXPECT_EQ(ler(java()), "\xEF\xBB\xBF[Rose]\r\nb\r\n");
  EXPECT_FALSE(std::filesystem::exists(bedrock()));
  EXPECT_EQ(cfg["acoes_todos_modos"], true);
  EXPECT_EQ(cfg["acoes_por_modo"], true);
  EXPECT_EQ(J::parse(ler(principal::CONFIG_PATH))["acoes_todos_modos"], true);
  // The copy before the join holds the other modes' versions: kept apart from the rotation, it
  // outlives the editor's next 30 copies.
  const std::string guardada = std::string(principal::PREFIXO_ANTES_DE_JUNTAR) + "acoes_presentes";
  ASSERT_EQ(copias_de(guardada).size(), 1u);
  EXPECT_EQ(ler(copias() / copias_de(guardada)[0]), "\xEF\xBB\xBF[Rose]\r\n@modo chunks\r\na\r\n[Rose]\r\nb\r\n");
  EXPECT_EQ(copias_de("acoes_presentes").size(), 0u);
  for (int i = 0; i < 31; ++i) {
    passar_ms();
    principal::_acoes_backup();
  }
  EXPECT_EQ(copias_de("acoes_presentes").size(), 30u);
  EXPECT_EQ(copias_de(guardada).size(), 1u);
  // Done once: a second run touches nothing.
  escrever(java(), "[Rose]\n@modo chunks\n");
  EXPECT_FALSE(principal::acoes_migrar_todos_modos(cfg));
  EXPECT_EQ(ler(java()), "[Rose]\n@modo chunks\n");
  // Only acoes_por_modo set still merges, the Bedrock list too; a file without modes is not copied.
  escrever(java(), "[Rose]\na\n");
  escrever(bedrock(), "[Rose]\n@modo drops\n");
  passar_ms();
  J so_por_modo{{"acoes_por_modo", true}};
  EXPECT_TRUE(principal::acoes_migrar_todos_modos(so_por_modo));
  EXPECT_EQ(ler(java()), "[Rose]\na\n");
  EXPECT_EQ(ler(bedrock()), "[Rose]\n");
  EXPECT_EQ(copias_de(guardada).size(), 1u);
  EXPECT_EQ(copias_de(std::string(principal::PREFIXO_ANTES_DE_JUNTAR) + "acoes_presentes_bedrock").size(), 1u);
  EXPECT_TRUE(principal::_acoes_ed_forcar().empty());
}

TEST_F(MigracaoAcoes, PrimeiraListaDoBedrock) {
  principal::acoes_bedrock_criar.ligar(principal::acoes_bedrock_criar_lista);
  std::vector<std::string> tentadas;
  principal::traduzir.ligar([&](const std::string& linha, const std::string& nick) {
    tentadas.push_back(linha + " / " + nick);
    if (linha.find("fill") != std::string::npos)
      return std::vector<principal::PassoBedrock>{{"nao", "", std::nullopt, "fill grande", std::nullopt}};
    if (linha.find("quebra") != std::string::npos) throw std::runtime_error("x");
    return std::vector<principal::PassoBedrock>{{"cmd", linha, std::nullopt, "", std::nullopt}};
  });
  escrever(java(),
           "\xEF\xBB\xBF# c\r\n[Coração | Hearts]\r\n@moedas 99\r\n\r\n"
           "effect give {jogador} minecraft:fire_resistance 15 0 true\r\n"
           "  !chunk fill ~ ~-25 ~ ~15 ~-1 ~15 minecraft:lava\r\n"
           "CHUNK say {qtd} {presente} {Qtd} {a1} {nickname} {player}\r\nsay quebra\r\n");
  principal::CFG().trocar(J{{"minecraft_edicao", "bedrock"}});
  EXPECT_EQ(principal::acoes_arquivo(), bedrock());
  EXPECT_EQ(ler(bedrock()),
            "# AÇÕES DO MINECRAFT BEDROCK (lista própria; a do Java continua no acoes_presentes.txt)\n"
            "# Começou como cópia das ações do Java. Linhas marcadas '(não funciona no Bedrock)' ficaram só de lembrança.\n"
            "\n# c\n[Coração | Hearts]\n@moedas 99\n\n"
            "effect give {jogador} minecraft:fire_resistance 15 0 true\n"
            "# (não funciona no Bedrock: fill grande)   !chunk fill ~ ~-25 ~ ~15 ~-1 ~15 minecraft:lava\n"
            "CHUNK say {qtd} {presente} {Qtd} {a1} {nickname} {player}\nsay quebra\n");
  EXPECT_EQ(tentadas,
            (V{"effect give Jogador_1 minecraft:fire_resistance 15 0 true / Jogador_1",
               "execute at @e[type=minecraft:marker,tag=tfchunk,limit=1] run fill ~ ~-25 ~ ~15 ~-1 ~15 minecraft:lava / Jogador_1",
               "execute at @e[type=minecraft:marker,tag=tfchunk,limit=1] run say 1 1 {Qtd} {a1} Fulano Jogador_1 / Jogador_1",
               "say quebra / Jogador_1"}));
  // Made once: the second use leaves it alone.
  escrever(bedrock(), "[B]\n");
  EXPECT_EQ(principal::acoes_arquivo(), bedrock());
  EXPECT_EQ(ler(bedrock()), "[B]\n");
  // No Java list: the new-file text, and the Java list is not made. A Java list that is not
  // UTF-8 makes nothing.
  std::filesystem::remove(bedrock());
  std::filesystem::remove(java());
  principal::acoes_arquivo();
  EXPECT_EQ(ler(bedrock()).substr(ler(bedrock()).find("\n\n") + 2), principal::ACOES_MODELO);
  EXPECT_FALSE(std::filesystem::exists(java()));
  std::filesystem::remove(bedrock());
  escrever(java(), "[A]\n\xFF\n");
  EXPECT_ANY_THROW(principal::acoes_arquivo());
  EXPECT_FALSE(std::filesystem::exists(bedrock()));
  // The gift reader keeps the Java list meanwhile.
  EXPECT_EQ(principal::acoes_arquivo(*principal::CFG().ler(), java(), bedrock()), java());
  EXPECT_NE(corpo().find("não consegui criar a lista do Bedrock"), std::string::npos);
  principal::traduzir.desligar();
  principal::acoes_bedrock_criar.desligar();
}

TEST_F(MigracaoAcoes, CatalogoDoEditor) {
  std::filesystem::path base = pasta.caminho() / "base";
  std::filesystem::create_directories(base / "programa");
  principal::BASE_DIR = base;
  principal::_catalogo_acoes_zerar();
  principal::definir_nomes_idiomas(nullptr);  // no block vocabulary: the language files alone
  const auto itens = std::filesystem::path(VANTIRO_PASTA_PROGRAMA) / "programa" / "itens_mc.json";
  escrever(base / "programa" / "blocos_mc.json", R"(["stone", "barrier", "oak_log", "command_block", "water"])");
  // No mobs list yet: the catalog fails and the next call tries again.
  EXPECT_ANY_THROW(principal::catalogo_acoes_montado(itens));
  escrever(base / "programa" / "mobs_mc.json",
           R"({"zombie": {"nomes": ["Zombie", "Zumbi", "Zombi"]}, "bee": {"nomes": ["Bee", "Abelha", "Abeja"]}})");
  escrever(base / "blocos_pt_br_1.20.1.json", R"({"block.minecraft.stone": "Pedra", "block.minecraft.oak_log": ""})");
  escrever(base / "blocos_en_us_1.20.1.json", R"({"block.minecraft.stone": "Stone", "item.minecraft.x": "X"})");
  escrever(base / "blocos_es_es_1.20.1.json", "{quebrado");
  auto cat = principal::catalogo_acoes_montado(itens);
  EXPECT_EQ((*cat)["mobs"].dump(), R"([["bee","Abelha","Bee","Abeja"],["zombie","Zumbi","Zombie","Zombi"]])");
  EXPECT_EQ((*cat)["blocos"].dump(),
            R"([["water","Água","Water","Agua"],["air","Ar","Air","Aire"],["lava","Lava","Lava","Lava"],)"
            R"(["oak_log","oak log","oak log","oak log"],["stone","Pedra","Stone","stone"]])");
  bool diamante = false;
  for (const auto& i : (*cat)["itens"]) {
    EXPECT_EQ(i[0].get<std::string>().find("spawn_egg"), std::string::npos);
    EXPECT_NE(i[0], "command_block");
    diamante |= i[0] == "diamond";
  }
  EXPECT_TRUE(diamante);
  // Built once: the lists gone, the same record.
  std::filesystem::remove(base / "programa" / "mobs_mc.json");
  EXPECT_EQ(principal::catalogo_acoes_montado(itens), cat);
  principal::_catalogo_acoes_zerar();
}

// The program folder ships the English block names only: a block's Portuguese and Spanish names
// come from the block vocabulary (the chat's own names), never its id, and a new vocabulary
// (the game's language files found later) reaches the pickers.
TEST_F(MigracaoAcoes, CatalogoDoEditorTomaOsNomesDoVocabulario) {
  using principal::NomesPorIdioma;
  std::filesystem::path base = pasta.caminho() / "base";
  std::filesystem::create_directories(base / "programa");
  principal::BASE_DIR = base;
  principal::_catalogo_acoes_zerar();
  const auto itens = std::filesystem::path(VANTIRO_PASTA_PROGRAMA) / "programa" / "itens_mc.json";
  escrever(base / "programa" / "blocos_mc.json", R"(["stone", "acacia_button", "oak_log"])");
  escrever(base / "programa" / "mobs_mc.json", R"({"bee": {"nomes": ["Bee", "Abelha", "Abeja"]}})");
  escrever(base / "blocos_en_us_1.20.1.json", R"({"block.minecraft.stone": "Stone", "block.minecraft.acacia_button": "Acacia Button"})");
  auto tabela = [](std::vector<std::pair<std::string, std::string>> v) {
    principal::TabelaNomes t;
    for (auto& [id, n] : v) t.inserir(id, n);
    return t;
  };
  auto vocabulario = std::make_shared<NomesPorIdioma>();
  (*vocabulario)["pt"] = tabela({{"stone", "Pedra"}, {"acacia_button", "Botão de Acácia"}});
  (*vocabulario)["en"] = tabela({{"stone", "Rock"}, {"oak_log", "Oak Log"}});  // the file beside the program wins
  (*vocabulario)["es"] = tabela({{"stone", "Piedra"}});
  principal::definir_nomes_idiomas(vocabulario);
  auto cat = principal::catalogo_acoes_montado(itens);
  EXPECT_EQ((*cat)["blocos"].dump(),
            R"([["water","Água","Water","Agua"],["air","Ar","Air","Aire"],["acacia_button","Botão de Acácia","Acacia Button","acacia button"],)"
            R"(["lava","Lava","Lava","Lava"],["oak_log","oak log","oak log","oak log"],["stone","Pedra","Stone","Piedra"]])");
  EXPECT_EQ(principal::catalogo_acoes_montado(itens), cat);
  // The game's Portuguese names found: the vocabulary is built again, and so is the catalog.
  auto novo = std::make_shared<NomesPorIdioma>(*vocabulario);
  (*novo)["pt"] = tabela({{"stone", "Pedra"}, {"acacia_button", "Botão de Acácia"}, {"oak_log", "Tronco de Carvalho"}});
  principal::definir_nomes_idiomas(novo);
  auto depois = principal::catalogo_acoes_montado(itens);
  EXPECT_NE(depois, cat);
  bool tronco = false;
  for (const auto& b : (*depois)["blocos"]) tronco |= b[0] == "oak_log" && b[1] == "Tronco de Carvalho";
  EXPECT_TRUE(tronco) << (*depois)["blocos"].dump();
  principal::definir_nomes_idiomas(nullptr);
  principal::_catalogo_acoes_zerar();
}

}  // namespace

namespace {
class MigracaoBytesRuins : public teste::AmbienteEditor {};
}  // namespace

// A start-up step that rewrites the file replaces bad bytes with U+FFFD: it names their lines
// first, the way the loader does, and the loader does not say it a second time.
TEST_F(MigracaoBytesRuins, AvisaAsLinhasAntesDeReescrever) {
  escrever(java(), "[Rosa]\nsay caf\xE9\nsay ok\n");
  EXPECT_TRUE(principal::garantir_acao_livepix());
  EXPECT_NE(ler(java()).find("say caf\xEF\xBF\xBD\n"), std::string::npos);
  const std::string aviso = "acoes_presentes.txt tem texto que n\xC3\xA3o \xC3\xA9 UTF-8 na linha 2";
  const auto vezes = [&] {
    std::size_t n = 0;
    for (auto p = corpo().find(aviso); p != std::string::npos; p = corpo().find(aviso, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(vezes(), 1u) << corpo();
  principal::load_actions(java());
  EXPECT_EQ(vezes(), 1u) << corpo();
}
