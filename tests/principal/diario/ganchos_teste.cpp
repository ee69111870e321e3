// The console copy into the diary and the entries for failures nothing else caught.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/ganchos.hpp"

using namespace principal;

class GanchosDoPrograma : public teste::AmbienteDiario {};

TEST_F(GanchosDoPrograma, CopiaDeLinhasCompletas) {
  std::stringbuf destino;
  CopiaDeLinhas saida(&destino, "CONSOLE", false);
  CopiaDeLinhas erros(&destino, "STDERR", true);
  std::ostream out(&saida), err(&erros);
  out << "sem fim";
  out.flush();
  EXPECT_EQ(corpo(), "");  // a partial line waits
  out << " e fim\r\nsegunda\n\n   \n  com brancos  \n";
  err << "deu erro\n";
  tl_off() = true;
  out << "impressa pelo log\n";
  tl_off() = false;
  EXPECT_EQ(destino.str(), "sem fim e fim\r\nsegunda\n\n   \n  com brancos  \ndeu erro\nimpressa pelo log\n");
  EXPECT_EQ(corpo(),
            "22:13:20.000    CONSOLE     sem fim e fim\n"
            "22:13:20.000    CONSOLE     segunda\n"
            "22:13:20.000    CONSOLE       com brancos  \n"
            "22:13:20.000 !! STDERR      deu erro\n");
  EXPECT_EQ(PN.console.copia().size(), 4u);
}

TEST_F(GanchosDoPrograma, FalhasSemDono) {
  try {
    throw std::runtime_error("quebrou");
  } catch (...) {
    excecao_do_loop("Exception in callback");
    excecao_de_thread("?");
  }
  auto c = corpo();
  EXPECT_NE(c.find("!! EXCECAO     erro interno: Exception in callback std::runtime_error('quebrou')\n"
                   "      Traceback (most recent call last):\n"),
            std::string::npos)
      << c;
  EXPECT_NE(c.find("!! EXCECAO     erro numa thread (?):\n      Traceback"), std::string::npos) << c;
  EXPECT_NE(c.find("      Exception: std::runtime_error: quebrou\n"), std::string::npos) << c;
  EXPECT_EQ(EST.ler("falhas"), 2);
}
