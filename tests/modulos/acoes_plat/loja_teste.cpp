// The platform actions file: reading (BOM, odd tops, broken files, the 200 cut), writing (the
// exact bytes CPython writes, the dated copies and their pruning, a failed write).
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/processo.hpp"
#include "modulos/acoes_plat/acoes_plat.hpp"
#include "modulos/apoio_contexto.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/fixtures.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"

namespace {

namespace ap = modulos::acoes_plat;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

json registro(int i, const std::string& id = "") {
  json r = {{"plataforma", "twitch"}, {"evento", "seguir"}, {"nome", "Ação " + std::to_string(i)}, {"linhas", {"say oi"}}};
  if (!id.empty()) r["id"] = id;
  return r;
}

struct Loja : ::testing::Test {
  apoio::PastaTemporaria pasta;
  teste::ContextoTeste t{json::object(), pasta.caminho()};
  ap::Modulo m{*t.ctx};

  void escrever(const std::string& bytes) {
    std::ofstream(m.caminho(), std::ios::binary) << bytes;
  }
  json ler() {
    std::lock_guard g(m.lock);
    return m._ler();
  }
  std::vector<std::string> copias() {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta.caminho() / "backups_acoes", ec)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
};

TEST_F(Loja, SemArquivoListaVaziaCalada) {
  EXPECT_EQ(ler(), json::array());
  EXPECT_TRUE(t.linhas().empty());
}

TEST_F(Loja, LeituraAceitaBomECortaEm200) {
  json acoes = json::array();
  for (int i = 0; i < 250; ++i) acoes.push_back(registro(i, "id" + std::to_string(i)));
  acoes.insert(acoes.begin() + 1, json::array({1, 2}));                                  // not an object
  acoes.insert(acoes.begin() + 2, json{{"plataforma", "tiktok"}, {"id", "ruim"}});      // refused
  escrever("\xEF\xBB\xBF" + json{{"versao", 7}, {"acoes", acoes}}.dump());
  const json lido = ler();
  ASSERT_EQ(lido.size(), 200u);
  EXPECT_EQ(lido[0]["id"], "id0");
  EXPECT_EQ(lido[1]["id"], "id1");
  EXPECT_EQ(lido[199]["id"], "id199");
  EXPECT_TRUE(t.linhas().empty());
}

TEST_F(Loja, TopoEstranhoDaListaVaziaSemLinha) {
  for (const char* texto : {"[{\"plataforma\": \"twitch\"}]", "{\"acoes\": {\"a\": 1}}", "{\"versao\": 1}", "3"}) {
    escrever(texto);
    EXPECT_EQ(ler(), json::array()) << texto;
  }
  EXPECT_TRUE(t.linhas().empty());
}

TEST_F(Loja, ArquivoQuebradoDaUmaLinhaEFicaNoLugar) {
  const std::pair<std::string, std::string> casos[] = {
      {"{\"acoes\": [", "ErroJson"},
      {"{\"acoes\": [\"\xff\"]}", "ErroUtf8"},
      {std::string(100, '[') + std::string(100, ']'), "ErroJsonLimite"},
  };
  for (const auto& [bytes, tipo] : casos) {
    t.limpar();
    escrever(bytes);
    EXPECT_EQ(ler(), json::array());
    auto linhas = t.linhas("ACOES_PLAT");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].msg, "não consegui ler acoes_plataformas.json: " + tipo);
    EXPECT_TRUE(linhas[0].problema);
    EXPECT_EQ(nucleo::ler_bytes(m.caminho()), bytes);
  }
}

TEST_F(Loja, RegistroSemIdGanhaUmNovoACadaLeitura) {
  escrever(json{{"acoes", {registro(1)}}}.dump());
  const std::string a = ler()[0]["id"], b = ler()[0]["id"];
  EXPECT_NE(a, b);
}

TEST_F(Loja, BytesIguaisAosDoPython) {
  const json entradas = fixtures::ler_json("acoes_plat/entradas.json");
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    std::lock_guard g(m.lock);
    m._gravar(entradas[i]);
    EXPECT_EQ(nucleo::ler_bytes(m.caminho()), fixtures::ler("acoes_plat/loja-" + std::to_string(i) + ".json")) << i;
  }
}

TEST_F(Loja, CopiasDatadasSoDasNossasEAs30MaisNovas) {
  auto relogio = std::make_shared<nucleo::RelogioManual>(1'700'000'000.25);
  nucleo::TrocaRelogio troca(relogio);
  const fs::path pasta_copias = pasta.caminho() / "backups_acoes";
  std::lock_guard g(m.lock);

  m._gravar(json::array());  // the first save has nothing to copy
  EXPECT_TRUE(copias().empty());

  m._gravar(json::array({ap::validar(registro(1), "a")}));
  ASSERT_EQ(copias().size(), 1u);
  EXPECT_EQ(nucleo::ler_bytes(pasta_copias / copias()[0]), fixtures::ler("acoes_plat/loja-0.json"));
  EXPECT_EQ(copias()[0].size(), std::string("acoes_plataformas-20231114-221320-250.json").size());
  EXPECT_EQ(copias()[0].substr(copias()[0].size() - 9), "-250.json");

  m._gravar(json::array());  // same millisecond: the same name, replaced
  EXPECT_EQ(copias().size(), 1u);

  std::ofstream(pasta_copias / "acoes_presentes-20000101-000000-000.json") << "de outro";
  std::ofstream(pasta_copias / "acoes_plataformas-00000000-000000-000.json") << "a mais velha";
  for (int i = 0; i < 29; ++i) {
    relogio->avancar(1.0);
    m._gravar(json::array());
  }
  const auto nomes = copias();
  EXPECT_EQ(nomes.size(), 31u);  // 30 of ours and the other file's one
  EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "acoes_presentes-20000101-000000-000.json"), 1);
  EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "acoes_plataformas-00000000-000000-000.json"), 0);
}

TEST_F(Loja, EscritaQueFalhaNaoMexeNoArquivo) {
  std::lock_guard g(m.lock);
  m._gravar(json::array());
  const std::string antes = nucleo::ler_bytes(m.caminho());
  fs::create_directories(fs::path(m.caminho()).concat(".tmp") / "bloqueio");  // the temporary cannot be made
  EXPECT_THROW(m._gravar(json::array({ap::validar(registro(1))})), std::exception);
  EXPECT_EQ(nucleo::ler_bytes(m.caminho()), antes);
}

}  // namespace
