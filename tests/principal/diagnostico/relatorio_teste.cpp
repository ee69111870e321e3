// The live report: its first form against a golden file, problems grouped by kind, the slow
// commands and crashes, the secrets masked, and a file that cannot be replaced.
#include "apoio/processo.hpp"
#include "principal/diagnostico/relatorio.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "principal/comum/mcv.hpp"
#include "principal/diagnostico/ambiente_mc.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace {

using namespace principal;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct RelatorioDaLive : teste::AmbienteDiario {
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    MCV().zerar();
    AMB().zerar();
    definir_cfg_do_relatorio({});
  }
  void TearDown() override {
    definir_cfg_do_relatorio({});
    MCV().zerar();
    AMB().zerar();
    registrar_segredo("teste_relatorio", "");
    teste::AmbienteDiario::TearDown();
  }
};

TEST_F(RelatorioDaLive, PrimeiraVezIgualAoArquivoDeReferencia) {
  agora += 125;  // two minutes after the start
  mono += 125;
  escrever_relatorio();
  std::ifstream f(std::string(VANTIRO_TESTES_FIXTURES) + "/relatorio/primeira_vez.md", std::ios::binary);
  const std::string esperado((std::istreambuf_iterator<char>(f)), {});
  ASSERT_FALSE(esperado.empty());
  EXPECT_EQ(apoio::ler_texto(RELATORIO_PATH), esperado);
  EXPECT_FALSE(fs::exists(RELATORIO_PATH.string() + ".tmp"));
}

TEST_F(RelatorioDaLive, ProblemasAgrupadosLentosECrashes) {
  definir_cfg_do_relatorio([] {
    return std::make_shared<const json>(json{{"jogador", "Streamer01"}, {"exigir_seguir", false}});
  });
  AMB().por(&DadosAmbiente::mod, std::string("original"));
  AMB().por(&DadosAmbiente::pausa, std::optional<bool>(false));
  MCV().mudar([](DadosMCV& d) {
    d.estado = "ok";
    d.mundo = std::string("");
    d.morte_n = 3;
  });
  registrar_segredo("teste_relatorio", "segredo-do-livepix");
  FALHAS.anotar({0, "MC-ERRO", "geral", "erro 12 no jogo segredo-do-livepix"});
  FALHAS.anotar({9, "MC-ERRO", "gift bia", "erro 7 no jogo segredo-do-livepix"});
  FALHAS.anotar({5, "PAINEL", "gift ana", "outro"});
  LENTOS_TOP.anotar({12.35, "10:00:01", "fill ~ ~ ~ ~ ~ ~ stone"});
  LENTOS_TOP.anotar({2.0, "10:00:02", "tp @a"});
  for (int i = 0; i < 6; ++i) _problema("crash " + std::to_string(i) + "\n" + std::string(400, 'c'), true);
  escrever_relatorio(true);
  const std::string r = apoio::ler_texto(RELATORIO_PATH);
  EXPECT_EQ(r.rfind("# Relatório da live (14/11/2023 22:13:20, sessão encerrada)\n", 0), 0u) << r;
  EXPECT_NE(r.find("- jogador: Streamer01 | só seguidores pedem: False | cachorros acompanham: True\n"), std::string::npos);
  EXPECT_NE(r.find("- mod do TikFinity: original (não achado) | jogo pausa ao trocar de janela: False\n"), std::string::npos);
  EXPECT_NE(r.find("- Minecraft: ok | mundo: ? | mortes na sessão: 3\n"), std::string::npos);
  EXPECT_NE(r.find("## Números\n- resumo parcial"), std::string::npos) << r;
  EXPECT_NE(r.find("## Problemas (agrupados; o número do evento #N aparece no registro.txt)\n"
                   "- 2x **MC-ERRO** — primeiro no evento #0 (geral): erro 12 no jogo ***\n"
                   "- 1x **PAINEL** — primeiro no evento #5 (gift ana): outro\n\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(r.find("segredo-do-livepix"), std::string::npos);
  EXPECT_NE(r.find("## Comandos mais lentos\n- 12.35s às 10:00:01: `fill ~ ~ ~ ~ ~ ~ stone`\n- 2.0s às 10:00:02: `tp @a`\n"),
            std::string::npos);
  const auto c = r.find("## Crashes do Minecraft\n- crash 0\n" + std::string(292, 'c') + "\n- crash 1\n");
  EXPECT_NE(c, std::string::npos) << r;
  EXPECT_NE(r.find("- crash 4\n"), std::string::npos);
  EXPECT_EQ(r.find("- crash 5\n"), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 5), "\n```\n");
}

TEST_F(RelatorioDaLive, VinteGruposPelaContagemEOrdemDeChegada) {
  for (int k = 0; k < 25; ++k) {
    const int n = k == 4 ? 22 : 25 - k;  // kinds 3 and 4 both 22
    for (int i = 0; i < n; ++i)
      FALHAS.anotar({k + 1, "TAG" + std::to_string(k), "gift ana", "falhou " + std::to_string(i) + " vezes"});
  }
  const std::string r = texto_do_relatorio(false);
  EXPECT_NE(r.find("- 22x **TAG3** — primeiro no evento #4 (gift ana): falhou 0 vezes\n"
                   "- 22x **TAG4** — primeiro no evento #5 (gift ana): falhou 0 vezes\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("**TAG19**"), std::string::npos);
  EXPECT_EQ(r.find("**TAG20**"), std::string::npos);
}

TEST_F(RelatorioDaLive, ArquivoQueNaoPodeSerTrocadoFicaComoEstava) {
  fs::create_directories(RELATORIO_PATH);  // a folder in the file's place
  teste::escrever(RELATORIO_PATH / "dentro.txt", "x");
  const std::uint64_t antes = ring_total();
  escrever_relatorio();
  EXPECT_TRUE(fs::is_directory(RELATORIO_PATH));
  EXPECT_EQ(ring_total(), antes);  // nothing written to the diary
}

}  // namespace
