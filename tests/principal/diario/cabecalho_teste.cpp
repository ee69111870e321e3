// The diary's header lines and the verdict on the previous run.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/diario/cabecalho.hpp"
#include "principal/diario/diario.hpp"

using namespace principal;
using Json = nlohmann::ordered_json;

TEST(Cabecalho, ConfiguracaoCurta) {
  Json lista30 = Json::array();
  for (int i = 0; i < 30; ++i) lista30.push_back("bloco_" + std::to_string(i));
  Json cfg = {{"jogador", "Ana"},
              {"minecraft_api_key", "segredo-grande"},
              {"bedrock_codigo", ""},
              {"painel_celular_chave", nullptr},
              {"blocos_proibidos", lista30},
              {"curta", Json::array({"tnt", "lava"})},
              {"tabela", {{"a", 1}, {"b", true}}},
              {"volume", 0.5}};
  Json c = config_curta(cfg);
  EXPECT_EQ(c.dump(), R"j({"jogador":"Ana","minecraft_api_key":"(oculto)","bedrock_codigo":"",)j"
                      R"j("painel_celular_chave":"","blocos_proibidos":"<list com 30 itens>",)j"
                      R"j("curta":["tnt","lava"],"tabela":{"a":1,"b":true},"volume":0.5})j");
  // The limit is 80 characters of the literal form: ['x...'] with 76 x is exactly 80.
  EXPECT_TRUE(config_curta(Json{{"k", Json::array({std::string(76, 'x')})}})["k"].is_array());
  EXPECT_EQ(config_curta(Json{{"k", Json::array({std::string(77, 'x')})}})["k"], "<list com 1 itens>");
}

TEST(Cabecalho, CaudaEReinicio) {
  std::string cauda;
  for (int i = 0; i < 25; ++i) {
    if (i % 6 == 0) cauda += "10:00:00.000    RESUMO      parcial\n";
    else cauda += "linha " + std::to_string(i) + (i == 23 ? std::string(300, 'z') : "") + "\n";
  }
  // Summary lines at 0, 6, 12, 18 and 24 are left out; the long line keeps 200 characters.
  EXPECT_EQ(cauda_anterior(cauda), "   linha 17\n   linha 19\n   linha 20\n   linha 21\n   linha 22\n   linha 23" +
                                        std::string(192, 'z'));
  EXPECT_EQ(cauda_anterior("a\nb\nc"), "   a\n   b\n   c");
  // Ended at 1000; now 5000. Up for 3000 s: started at 2000, after the end.
  EXPECT_TRUE(computador_reiniciado(1000, 5000, 3000));
  EXPECT_FALSE(computador_reiniciado(1000, 5000, 4500));
  EXPECT_FALSE(computador_reiniciado(0, 5000, 10));  // the diary is gone: unknown
}

class CabecalhoNoDiario : public teste::AmbienteDiario {};

TEST_F(CabecalhoNoDiario, LinhasEVeredito) {
  // A previous diary without the closing mark, last changed just now (the computer kept running).
  teste::escrever(LOG_PATH, "10:00:00.000    INFO        antes\n10:00:01.000    RESUMO      x\n"
                            "10:00:02.000    INFO        caiu aqui\n");
  registro_cabecalho(Json{{"jogador", "Ana"}, {"minecraft_api_key", "abcdef"}, {"idioma", "português"}});
  auto c = corpo();
  EXPECT_NE(c.find("    CABECALHO   sistema: "), std::string::npos) << c;
  EXPECT_NE(c.find("    CABECALHO   registro: " + LOG_PATH.string() + " | problemas: " +
                   PROBLEMAS_PATH.string() + " | anteriores: " + REGISTROS_DIR.string() + "\n"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find(R"j(    CABECALHO   config completa: {"jogador": "Ana", "minecraft_api_key": "(oculto)", "idioma": "português"})j"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find("    ANTERIOR    A EXECUÇÃO ANTERIOR NÃO TERMINOU NORMALMENTE (janela fechada, queda "
                   "de energia, programa ou computador travou?). Registro dela: " + PREV().arquivo +
                   "\n      Últimas linhas dela:\n         10:00:00.000    INFO        antes\n"
                   "         10:00:02.000    INFO        caiu aqui\n"),
            std::string::npos)
      << c;
  EXPECT_EQ(c.find("reiniciado"), std::string::npos) << c;
}
