// The real program with the phone access switched on, on a computer that is not Windows: it asks
// for no administrator rights (no prompt, no relaunch), and the tray keeps its plain menu.
#include <gtest/gtest.h>

#include <chrono>

#include "nucleo/json.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace janela_win_real {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

TEST(JanelaWinReal, CelularLigadoSemPedirAdministrador) {
  teste::ProgramaReal v({.extra = Json{{"painel_celular", true}}});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  // Still this copy: a hand-over to an elevated one would have ended it with 77.
  EXPECT_FALSE(v.p->esperar(0ms).has_value()) << v.contexto();
  EXPECT_EQ(v.p->saida().find("Pedindo permissão de administrador"), std::string::npos) << v.contexto();
  EXPECT_EQ(v.p->saida().find("Sem permissão de administrador"), std::string::npos) << v.contexto();
  EXPECT_EQ(v.diario().find("menu moderno da bandeja ligado"), std::string::npos) << v.diario();
}

}  // namespace janela_win_real
