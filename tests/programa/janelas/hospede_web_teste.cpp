#include "programa/janelas/hospede_web.hpp"

#include <gtest/gtest.h>

#include "plataforma/ambiente.hpp"
#include "janelas_falsas.hpp"

// A namespace of its own: the names it brings in stay out of the other files of the batch.
namespace teste_hospede_web {

using namespace teste_janelas;
namespace hw = programa::hospede_web;

struct CadeiaDeCriacao : ::testing::Test {
  SistemaFalso sis;
  hw::EstadoWeb estado;
  hw::Hospede h{sis, estado, JANELA, "http://127.0.0.1:47233/", {}};
  CarregadorFalso carregador;
  AmbienteFalso ambiente;
  ControladorFalso controlador;
};

TEST_F(CadeiaDeCriacao, AmbienteEControleAteAPagina) {
  // Any non-negative answer of the loader is a success, S_FALSE (1) included.
  carregador.hr = 1;
  EXPECT_EQ(hw::criar_ambiente(h, carregador, "perfil"), 1);
  ASSERT_TRUE(carregador.ao_criar);
  // The window may be resized before the controller exists: nothing to fit yet.
  hw::ajustar(h);
  EXPECT_TRUE(controlador.limites.empty());

  EXPECT_EQ(carregador.ao_criar(0, &ambiente), 0);
  EXPECT_EQ(ambiente.pai, JANELA);
  ASSERT_TRUE(ambiente.ao_criar);
  sis.cliente = {0, 0, 1161, 640};
  EXPECT_EQ(ambiente.ao_criar(0, &controlador), 0);
  EXPECT_EQ(estado.controller, &controlador);
  EXPECT_EQ(estado.erro, 0);
  EXPECT_EQ(controlador.refs, 1);
  ASSERT_EQ(controlador.limites.size(), 1u);
  EXPECT_EQ(controlador.limites[0], (Retangulo{0, 0, 1161, 640}));
  EXPECT_EQ(controlador.pagina_falsa.navegacoes, std::vector<std::string>{"http://127.0.0.1:47233/"});
  EXPECT_FALSE(sis.saida.has_value());

  sis.cliente = {0, 0, 800, 600};
  hw::ajustar(h);
  EXPECT_EQ(controlador.limites.back(), (Retangulo{0, 0, 800, 600}));
}

TEST_F(CadeiaDeCriacao, CallbackQueFalhaGuardaOCodigoESaiCom4) {
  struct Caso {
    bool no_controle;
    Resultado erro;
    bool com_ponteiro;
    Resultado guardado;
  };
  const Caso casos[] = {
      {false, 0, false, -1},                              // no error code, no object
      {false, 5, false, 5},                               // a positive code is kept as it is
      {false, static_cast<Resultado>(0x80070005), true, static_cast<Resultado>(0x80070005)},
      {true, 0, false, -1},
      {true, 7, false, 7},
      {true, -2147024894, true, -2147024894},             // failed, yet with an object: unused
  };
  for (const auto& c : casos) {
    SistemaFalso s;
    hw::EstadoWeb e;
    hw::Hospede hh{s, e, JANELA, "http://127.0.0.1:1/", {}};
    ControladorFalso ctl;
    AmbienteFalso amb;
    if (c.no_controle) {
      hw::ao_criar_ambiente(hh, 0, &amb);
      ASSERT_TRUE(amb.ao_criar);
      EXPECT_EQ(amb.ao_criar(c.erro, c.com_ponteiro ? &ctl : nullptr), 0);
    } else {
      EXPECT_EQ(hw::ao_criar_ambiente(hh, c.erro, c.com_ponteiro ? &amb : nullptr), 0);
      EXPECT_FALSE(amb.ao_criar) << "no controller asked of a failed environment";
    }
    EXPECT_EQ(e.erro, c.guardado) << c.erro;
    EXPECT_EQ(s.saida, std::optional<int>(4));
    EXPECT_EQ(e.controller, nullptr);
    EXPECT_EQ(ctl.refs, 0);
    EXPECT_TRUE(ctl.pagina_falsa.navegacoes.empty());
  }
}

TEST_F(CadeiaDeCriacao, PedidoDeControleRecusadoNaHoraContaComoFalha) {
  ambiente.hr = static_cast<Resultado>(0x80004005);
  hw::ao_criar_ambiente(h, 0, &ambiente);
  EXPECT_EQ(estado.erro, static_cast<Resultado>(0x80004005));
  EXPECT_EQ(sis.saida, std::optional<int>(4));
}

TEST_F(CadeiaDeCriacao, SemPaginaNadaENavegadoEFocoEFechoSoComControle) {
  controlador.tem_pagina = false;
  hw::dar_foco(h);
  hw::fechar_controle(h);
  hw::ao_criar_controle(h, 0, &controlador);
  EXPECT_TRUE(controlador.pagina_falsa.navegacoes.empty());
  EXPECT_EQ(controlador.focos + controlador.fechados, 0);
  // Their failures (-1) are ignored.
  hw::dar_foco(h);
  hw::fechar_controle(h);
  EXPECT_EQ(controlador.focos, 1);
  EXPECT_EQ(controlador.fechados, 1);
}

TEST(FundoDaPagina, AsTresLinhasDoRegistro) {
  std::vector<std::string> linhas;
  auto anotar = [&](std::string_view t) { linhas.emplace_back(t); };
  ControladorFalso aceita;
  hw::fundo_transparente(aceita, anotar);
  ControladorFalso sem;
  sem.tem_c2 = false;
  sem.hq = -2147467262;  // E_NOINTERFACE
  hw::fundo_transparente(sem, anotar);
  ControladorFalso ok_sem_ponteiro;
  ok_sem_ponteiro.tem_c2 = false;
  hw::fundo_transparente(ok_sem_ponteiro, anotar);
  ControladorFalso lanca;
  lanca.c2_lanca = true;
  hw::fundo_transparente(lanca, anotar);
  EXPECT_EQ(linhas, (std::vector<std::string>{
                        "fundo da página: QI=0 put=0 agora A=0 R=0 G=0 B=0",
                        "fundo da página: QI=-2147467262 (WebView2 sem Controller2)",
                        "fundo da página: QI=0 (WebView2 sem Controller2)",
                        "fundo da página: erro runtime_error: sem interface",
                    }));
}

TEST(PastaDoPerfil, DadosDepoisLocalAppDataDepoisSoONome) {
  const auto antes = plataforma::ler_variavel("LOCALAPPDATA");
  plataforma::definir_variavel("LOCALAPPDATA", "/tmp/lad");
  EXPECT_EQ(hw::pasta_perfil("/d", "webview2"), std::filesystem::path("/d/webview2"));
  EXPECT_EQ(hw::pasta_perfil("", "webview2-flutuante"), std::filesystem::path("/tmp/lad/webview2-flutuante"));
  plataforma::remover_variavel("LOCALAPPDATA");
  EXPECT_EQ(hw::pasta_perfil("", "webview2"), std::filesystem::path("webview2"));
  if (antes) plataforma::definir_variavel("LOCALAPPDATA", *antes);
}

}  // namespace teste_hospede_web
