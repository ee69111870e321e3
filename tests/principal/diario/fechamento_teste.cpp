// The reason the closing lines give for each way the process is told to end.
#include <gtest/gtest.h>

#include "plataforma/sinais.hpp"
#include "principal/diario/fechamento.hpp"

TEST(Fechamento, MotivoDeCadaEvento) {
  const struct {
    int evento;
    const char* motivo;
  } casos[] = {
      {plataforma::EVENTO_JANELA_FECHADA, "a janela foi fechada (X)"},
      {plataforma::EVENTO_LOGOFF, "logoff do Windows"},
      {plataforma::EVENTO_DESLIGAMENTO, "o Windows foi desligado"},
      {plataforma::EVENTO_PEDIDO_DE_FIM, "outro programa ou o sistema pediu o fim (SIGTERM)"},
      {plataforma::EVENTO_JANELA_OCULTA_FECHADA, "outro programa pediu o fim (taskkill ou WM_CLOSE)"},
      {plataforma::EVENTO_FECHAR_PARA_ATUALIZAR, "o Windows fechou o programa para instalar ou atualizar"},
      {42, "evento 42 do console"},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::motivo_do_evento(c.evento), c.motivo) << c.evento;
}
