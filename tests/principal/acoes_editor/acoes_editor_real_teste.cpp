// The real program on the actions file: a fresh data folder gets the template and the LivePix
// action; a file of earlier versions is merged once, with a copy; the panel lists, saves and
// undoes over HTTP.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <fstream>
#include <filesystem>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "principal/acoes_editor/migracao_acoes.hpp"
#include "programa/dados/acoes_padrao.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The copies kept from before the modes' lists were joined.
std::size_t copias_java(const std::filesystem::path& dados) {
  std::size_t n = 0;
  std::error_code ec;
  const std::string nome = std::string(principal::PREFIXO_ANTES_DE_JUNTAR) + "acoes_presentes-";
  for (const auto& e : std::filesystem::directory_iterator(dados / "backups_acoes", ec))
    n += e.path().filename().string().rfind(nome, 0) == 0;
  return n;
}

std::string livepix() {
  std::string r;
  for (const auto& l : principal::LP_ACAO_TEXTO) r += l + "\n";
  return r;
}

TEST(AcoesEditorReal, ArquivoNovoComAcaoLivePix) {
  teste::ProgramaReal v;
  ASSERT_TRUE(v.p->esperar_saida("Criei a ação [LivePix] no acoes_presentes.txt", 60s)) << v.contexto();
  // The twelve ready-made actions under their 21 names and aliases, and the LivePix one.
  ASSERT_TRUE(v.p->esperar_saida("Ações por presente: 22 no acoes_presentes.txt", 30s)) << v.contexto();
  // Written with CR LF on every system: a file the streamer may copy to Windows.
  std::string esperado;
  for (char c : principal::ACOES_MODELO + std::string(programa::acoes_padrao::ACOES_PADRAO()) + "\n\n" + livepix()) {
    if (c == '\n') esperado += '\r';
    esperado += c;
  }
  EXPECT_EQ(nucleo::ler_bytes(v.dados.caminho() / "acoes_presentes.txt"), esperado);
}

// The editor's block picker with the game's own language files in its asset store (the index
// leading to the objects): each block under the game's Portuguese and Spanish names, not only the
// program's short reserve list; a block the game does not name keeps its reserve or id name.
TEST(AcoesEditorReal, SeletorDeBlocosComOsNomesDoJogo) {
  apoio::PastaTemporaria jogo;
  const auto mc = jogo.caminho();
  struct Lingua {
    const char* codigo;
    const char* hash;
    Json nomes;
  };
  const std::vector<Lingua> linguas = {
      {"pt_br", "aa11111111111111111111111111111111111111",
       Json{{"block.minecraft.calcite", "Calcita do Jogo"}, {"block.minecraft.stone", "Pedra do Jogo"}}},
      {"es_es", "bb22222222222222222222222222222222222222",
       Json{{"block.minecraft.calcite", "Calcita del Juego"}, {"block.minecraft.stone", "Piedra del Juego"}}},
  };
  Json objetos = Json::object();
  for (const auto& l : linguas) {
    const auto pasta = mc / "assets" / "objects" / std::string(l.hash).substr(0, 2);
    std::filesystem::create_directories(pasta);
    // A language file of a real game's size (a short one is not taken for the game's).
    Json nomes = l.nomes;
    for (int i = 0; i < 150; ++i) nomes["block.minecraft.bloco_" + std::to_string(i)] = "Bloco " + std::to_string(i);
    std::ofstream(pasta / l.hash) << nomes.dump();
    objetos[std::string("minecraft/lang/") + l.codigo + ".json"] = Json{{"hash", l.hash}, {"size", 1}};
  }
  std::filesystem::create_directories(mc / "assets" / "indexes");
  std::ofstream(mc / "assets" / "indexes" / "17.json") << Json{{"objects", objetos}}.dump();

  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}, {"pasta_minecraft", mc.string()}}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  auto r = teste::bruto(porta, teste::pedido("GET", "/api/acoes/catalogo"));
  ASSERT_EQ(r.status, 200) << r.corpo;
  const Json cat = Json::parse(r.corpo);
  std::map<std::string, Json> blocos;
  for (const auto& b : cat["blocos"]) blocos[b[0].get<std::string>()] = b;
  struct Caso {
    const char* id;
    const char* pt;
    const char* es;
  };
  for (const auto& c : std::vector<Caso>{{"calcite", "Calcita do Jogo", "Calcita del Juego"},
                                         {"stone", "Pedra do Jogo", "Piedra del Juego"}}) {
    ASSERT_TRUE(blocos.count(c.id)) << c.id;
    EXPECT_EQ(blocos[c.id][1], c.pt) << blocos[c.id].dump();
    EXPECT_EQ(blocos[c.id][3], c.es) << blocos[c.id].dump();
  }
  // Not in the game's files: a name still (the reserve's or the id's), never an empty one.
  ASSERT_TRUE(blocos.count("dirt"));
  EXPECT_FALSE(blocos["dirt"][1].get<std::string>().empty());
  EXPECT_FALSE(blocos["dirt"][3].get<std::string>().empty());
}

TEST(AcoesEditorReal, ListaDeModosJuntaUmaVez) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  const std::string antes = "[Rose]\n@modo chunks\nsay a\n[Rose]\nsay b\n[LivePix]\nsay lp\n";
  teste::ProgramaReal v({.acoes = antes});
  const auto arquivo = v.dados.caminho() / "acoes_presentes.txt";
  ASSERT_TRUE(v.p->esperar_saida("Ações: agora é uma lista só", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("Ações por presente: 2 no", 30s)) << v.contexto();
  EXPECT_EQ(nucleo::ler_bytes(arquivo), "[Rose]\nsay b\n[LivePix]\nsay lp\n");
  EXPECT_EQ(copias_java(v.dados.caminho()), 1u);
  Json cfg = Json::parse(nucleo::ler_bytes(v.dados.caminho() / "config.json"));
  EXPECT_EQ(cfg.value("acoes_todos_modos", false), true);
  EXPECT_EQ(cfg.value("acoes_por_modo", false), true);
  v.p->sinal(SIGINT);
  ASSERT_TRUE(v.p->esperar(20s).has_value());
  // The next start changes nothing.
  auto o = apoio::opcoes_vantiro(v.dados.caminho());
  o.ambiente["XDG_RUNTIME_DIR"] = v.dados.caminho().string();
  v.p = std::make_unique<apoio::Processo>(apoio::CAMINHO_VANTIRO, o);
  ASSERT_TRUE(v.p->esperar_saida("Ações por presente: 2 no", 60s)) << v.contexto();
  EXPECT_EQ(v.p->saida().find("agora é uma lista só"), std::string::npos);
  EXPECT_EQ(nucleo::ler_bytes(arquivo), "[Rose]\nsay b\n[LivePix]\nsay lp\n");
  EXPECT_EQ(copias_java(v.dados.caminho()), 1u);
}

// A Java actions file that is not UTF-8 with the Bedrock edition set: the Bedrock list cannot be
// made from it, and its listings answer why instead of dropping the connection; the Java list
// itself is still listed, the bad byte shown as a replacement character. In a data folder deep
// enough that the file's path alone fills the answer, the answer still ends with why.
class PastaAcoesEditorReal : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Pastas, PastaAcoesEditorReal,
                         ::testing::Values("", "Usuários/Joana da Silva/OneDrive - Pessoal/Área de Trabalho/Coisas da live "
                                               "de sábado/Programas do Minecraft/Vantiro (cópia de segurança)/dados"),
                         [](const auto& p) { return std::string(*p.param ? "PastaFunda" : "PastaDoTeste"); });
TEST_P(PastaAcoesEditorReal, ArquivoQueNaoEUtf8RespondeOErro) {
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}, {"minecraft_edicao", "bedrock"}},
                         .acoes = "[Rosa]\nsay ol\xe1\n",
                         .subpasta_dados = GetParam()});
  ASSERT_TRUE(v.p->esperar_saida("Painel de controle: ", 60s)) << v.contexto();
  for (const char* consulta : {"", "?ed=bedrock"}) {
    const teste::Resposta r = teste::bruto(porta, teste::pedido("GET", std::string("/api/acoes/editor") + consulta));
    ASSERT_EQ(r.status, 200) << consulta << r.bruto;
    const Json j = Json::parse(r.corpo, nullptr, false);
    ASSERT_TRUE(j.is_object()) << consulta << r.corpo;
    EXPECT_EQ(j.value("ok", true), false) << consulta << r.corpo;
    EXPECT_NE(j.value("erro", "").find("o arquivo não é UTF-8"), std::string::npos) << consulta << r.corpo;
  }
  const Json java = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/acoes/editor?ed=java")).corpo, nullptr, false);
  ASSERT_TRUE(java.is_object()) << java.dump();
  EXPECT_EQ(java["acoes"][0]["linhas"], Json::array({"say ol\xef\xbf\xbd"})) << java.dump();
}

TEST(AcoesEditorReal, PainelListaSalvaEDesfaz) {
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}},
                         .acoes = "# Rosa\n[Rosa]\n@moedas 1\nsay rosa\n\n[LivePix]\nsay lp\n"});
  ASSERT_TRUE(v.p->esperar_saida("Painel de controle: ", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 30s)) << v.contexto();
  const auto arquivo = v.dados.caminho() / "acoes_presentes.txt";
  const std::string antes = nucleo::ler_bytes(arquivo);
  teste::Resposta r = teste::bruto(porta, teste::pedido("GET", "/api/acoes/editor?ed=java"));
  ASSERT_EQ(r.status, 200) << r.corpo;
  EXPECT_EQ(r.corpo,
            R"({"acoes": [{"id": 0, "cab": "[Rosa]", "nomes": ["Rosa"], "moedas": 1, "segurar": 0.0, "repetir": false, )"
            R"("linhas": ["say rosa"], "descricao": "Rosa", "ordem": 1}, {"id": 1, "cab": "[LivePix]", "nomes": ["LivePix"], )"
            R"("moedas": 0, "segurar": 0.0, "repetir": false, "linhas": ["say lp"], "descricao": "", "ordem": 5}]})");
  const std::string pedido_salvar =
      R"({"cab_original": "[Rosa]", "ordem": 1, "nomes": ["Rosa", "Rosinha"], "moedas": 2, "linhas": ["say rosa"]})";
  // Without the panel's header the change is refused.
  r = teste::bruto(porta, teste::pedido("POST", "/api/acoes/salvar?ed=java", "", pedido_salvar));
  EXPECT_NE(r.status, 200);
  EXPECT_EQ(nucleo::ler_bytes(arquivo), antes);
  r = teste::bruto(porta, teste::pedido("POST", "/api/acoes/salvar?ed=java", "X-Painel: 1\r\n", pedido_salvar));
  EXPECT_EQ(r.corpo, R"({"ok":true})");
  EXPECT_EQ(apoio::ler_texto(arquivo), "# Rosa\n[Rosa | Rosinha]\n@moedas 2\nsay rosa\n\n[LivePix]\nsay lp\n");
  r = teste::bruto(porta, teste::pedido("POST", "/api/acoes/salvar", "X-Painel: 1\r\n", R"({"nomes": ["rosinha"], "moedas": 2})"));
  EXPECT_EQ(Json::parse(r.corpo), (Json{{"ok", false}, {"erro", "já existe uma ação para Rosa com esse valor; abra ela na lista"}}));
  r = teste::bruto(porta, teste::pedido("POST", "/api/acoes/desfazer?ed=java", "X-Painel: 1\r\n", "{}"));
  EXPECT_EQ(r.corpo, R"({"ok":true})");
  EXPECT_EQ(nucleo::ler_bytes(arquivo), antes);
  r = teste::bruto(porta, teste::pedido("POST", "/api/acoes/desfazer", "X-Painel: 1\r\n", "{}"));
  EXPECT_EQ(Json::parse(r.corpo), (Json{{"ok", false}, {"erro", "não há mudança para desfazer"}}));
  EXPECT_TRUE(v.p->esperar_saida("Ações: desfeita a última mudança (voltou a cópia de acoes_presentes-", 60s)) << v.contexto();
  r = teste::bruto(porta, teste::pedido("GET", "/api/acoes/catalogo"));
  ASSERT_EQ(r.status, 200) << r.corpo;
  Json cat = Json::parse(r.corpo);
  EXPECT_FALSE(cat["mobs"].empty());
  EXPECT_FALSE(cat["itens"].empty());
  EXPECT_EQ(cat["blocos"][0][0].get<std::string>().empty(), false);
}

}  // namespace
