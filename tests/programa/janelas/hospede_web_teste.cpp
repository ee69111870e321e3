#include "programa/janelas/hospede_web.hpp"

#include <gtest/gtest.h>

#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"
#include "janelas_falsas.hpp"

// A namespace of its own: the names it brings in stay out of the other files of the batch.
namespace teste_hospede_web {

using namespace teste_janelas;
namespace hw = programa::hospede_web;

struct CadeiaDeCriacao : ::testing::Test {
  SistemaFalso sis;
  hw::EstadoWeb estado;
  int mostradas = 0;
  hw::Hospede h{sis, estado, JANELA, "http://127.0.0.1:47233/", {}, [this] { ++mostradas; }};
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
  EXPECT_TRUE(controlador.pagina_falsa.avisada_antes);
  EXPECT_FALSE(sis.saida.has_value());
  EXPECT_EQ(mostradas, 0);  // an address taken is not a page loaded
  EXPECT_FALSE(estado.mostrada);
  EXPECT_EQ(controlador.pagina_falsa.completar(true), 0);
  EXPECT_EQ(mostradas, 1);
  EXPECT_TRUE(estado.mostrada);
  EXPECT_TRUE(estado.motivo.empty());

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
    std::string motivo;  // what the program that started the window is told
  };
  const Caso casos[] = {
      {false, 0, false, -1, "o WebView2 não criou o ambiente (HRESULT 0x00000000, sem objeto)"},
      {false, 5, false, 5, "o WebView2 não criou o ambiente (HRESULT 0x00000005, sem objeto)"},
      {false, static_cast<Resultado>(0x80070005), true, static_cast<Resultado>(0x80070005),
       "o WebView2 não criou o ambiente (HRESULT 0x80070005)"},
      {true, 0, false, -1, "o WebView2 não criou o controle (HRESULT 0x00000000, sem objeto)"},
      {true, 7, false, 7, "o WebView2 não criou o controle (HRESULT 0x00000007, sem objeto)"},
      // Failed, yet with an object: unused.
      {true, -2147024894, true, -2147024894, "o WebView2 não criou o controle (HRESULT 0x80070002)"},
  };
  for (const auto& c : casos) {
    SistemaFalso s;
    hw::EstadoWeb e;
    int mostradas = 0;
    hw::Hospede hh{s, e, JANELA, "http://127.0.0.1:1/", {}, [&mostradas] { ++mostradas; }};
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
    EXPECT_EQ(e.motivo, c.motivo);
    EXPECT_EQ(mostradas, 0);
  }
}

TEST_F(CadeiaDeCriacao, PedidoDeControleRecusadoNaHoraContaComoFalha) {
  ambiente.hr = static_cast<Resultado>(0x80004005);
  hw::ao_criar_ambiente(h, 0, &ambiente);
  EXPECT_EQ(estado.erro, static_cast<Resultado>(0x80004005));
  EXPECT_EQ(sis.saida, std::optional<int>(4));
  EXPECT_EQ(estado.motivo, "o WebView2 recusou o pedido do controle (HRESULT 0x80004005)");
}

// The loader's own reason when it has one; its result otherwise.
TEST_F(CadeiaDeCriacao, AmbienteRecusadoNaHoraDizPorque) {
  carregador.hr = static_cast<Resultado>(0x80004005);
  EXPECT_LT(hw::criar_ambiente(h, carregador, "perfil"), 0);
  EXPECT_EQ(estado.motivo, "o WebView2 recusou criar o ambiente (HRESULT 0x80004005)");
  carregador.motivo_dito = "o EmbeddedBrowserWebView.dll do WebView2 Runtime 1.2.3.4 não carregou (erro 193)";
  EXPECT_LT(hw::criar_ambiente(h, carregador, "perfil"), 0);
  EXPECT_EQ(estado.motivo, carregador.motivo_dito);
  EXPECT_EQ(mostradas, 0);
}

// A controller that gives no page, or a page that refuses the address, would leave a blank window
// for good: the chain fails as at any other step.
TEST_F(CadeiaDeCriacao, PaginaQueNaoVemOuRecusaOEnderecoEncerraCom4) {
  controlador.pagina_falsa.hn = static_cast<Resultado>(0x80070057);
  hw::ao_criar_controle(h, 0, &controlador);
  EXPECT_EQ(sis.saida, std::optional<int>(4));
  EXPECT_EQ(estado.motivo, "a página do WebView2 recusou o endereço (HRESULT 0x80070057)");
  EXPECT_EQ(mostradas, 0);
}

// Only the first end of a navigation decides, and only one that is not replaced by another: a
// page that loaded is shown once whatever comes later; one that did not fails the window with the
// runtime's web error status, named, and nothing after it changes that.
TEST_F(CadeiaDeCriacao, PrimeiraNavegacaoQueTerminaDecide) {
  struct Fim {
    bool sucesso;
    int status;
  };
  struct Caso {
    const char* nome;
    std::vector<Fim> fins;
    int mostradas;
    std::string motivo;  // empty: no failure
  };
  const std::vector<Caso> casos = {
      {"carregou", {{true, 0}}, 1, ""},
      {"carregou, depois caiu", {{true, 0}, {false, 12}, {true, 0}}, 1, ""},
      {"não conectou", {{false, 12}}, 0, "a página do WebView2 não carregou (erro web 12: não conectou)"},
      {"falhou, depois carregou", {{false, 7}, {true, 0}}, 0,
       "a página do WebView2 não carregou (erro web 7: tempo esgotado)"},
      {"servidor inalcançável", {{false, 6}}, 0, "a página do WebView2 não carregou (erro web 6: servidor inalcançável)"},
      {"desconhecido", {{false, 0}}, 0, "a página do WebView2 não carregou (erro web 0: desconhecido)"},
      {"status que o runtime ainda não tinha", {{false, 19}}, 0, "a página do WebView2 não carregou (erro web 19)"},
      {"status negativo", {{false, -3}}, 0, "a página do WebView2 não carregou (erro web -3)"},
      {"cancelada, depois carregou", {{false, 14}, {true, 0}}, 1, ""},
      {"cancelada, depois falhou", {{false, 14}, {false, 13}}, 0,
       "a página do WebView2 não carregou (erro web 13: nome do servidor não encontrado)"},
      {"só cancelada", {{false, 14}}, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    SistemaFalso s;
    hw::EstadoWeb e;
    int mostradas = 0;
    hw::Hospede hh{s, e, JANELA, "http://127.0.0.1:1/", {}, [&mostradas] { ++mostradas; }};
    ControladorFalso ctl;
    hw::ao_criar_controle(hh, 0, &ctl);
    ASSERT_TRUE(ctl.pagina_falsa.ao_completar);
    for (const Fim& f : c.fins) EXPECT_EQ(ctl.pagina_falsa.completar(f.sucesso, f.status), 0);
    EXPECT_EQ(mostradas, c.mostradas);
    EXPECT_EQ(e.mostrada, c.mostradas == 1);
    EXPECT_EQ(e.motivo, c.motivo);
    EXPECT_EQ(s.saida, c.motivo.empty() ? std::nullopt : std::optional<int>(4));
    EXPECT_EQ(e.erro != 0, !c.motivo.empty());
    // The exit the program reads: a failure's reason, or nothing once the page was shown.
    apoio::PastaTemporaria dados;
    EXPECT_EQ(hw::sair_do_laco(dados.caminho().string(), e, 0), c.motivo.empty() ? 0 : 4);
    const hw::Situacao lida = hw::ler_situacao(dados.caminho(), plataforma::id_do_processo());
    EXPECT_EQ(lida.motivo, c.motivo);
    EXPECT_EQ(lida.fechada, c.motivo.empty() && c.mostradas == 0);
  }
}

// A page that will not say when its navigation ends could never be shown: a failure at once.
TEST_F(CadeiaDeCriacao, PaginaQueRecusaOAvisoDoFimEncerraCom4) {
  controlador.pagina_falsa.ha = static_cast<Resultado>(0x80004001);
  hw::ao_criar_controle(h, 0, &controlador);
  EXPECT_TRUE(controlador.pagina_falsa.navegacoes.empty());
  EXPECT_EQ(sis.saida, std::optional<int>(4));
  EXPECT_EQ(estado.motivo, "a página do WebView2 recusou o aviso do fim da navegação (HRESULT 0x80004001)");
  EXPECT_EQ(mostradas, 0);
}

TEST_F(CadeiaDeCriacao, SemPaginaNadaENavegadoEFocoEFechoSoComControle) {
  controlador.tem_pagina = false;
  hw::dar_foco(h);
  hw::fechar_controle(h);
  hw::ao_criar_controle(h, 0, &controlador);
  EXPECT_TRUE(controlador.pagina_falsa.navegacoes.empty());
  EXPECT_EQ(sis.saida, std::optional<int>(4));
  EXPECT_EQ(estado.motivo, "o controle do WebView2 não deu a página (HRESULT 0x00000000, sem objeto)");
  EXPECT_EQ(mostradas, 0);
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
