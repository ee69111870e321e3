#include "programa/janelas/janela_painel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "apoio/processo.hpp"
#include "apoio/webview2_falso.hpp"
#include "janelas_falsas.hpp"
#include "programa/auxiliar.hpp"
#include "programa/janelas/hospede_web.hpp"

// A namespace of its own: the names it brings in stay out of the other files of the batch.
namespace teste_janela_painel {

using namespace teste_janelas;
namespace jp = programa::janela_painel;
namespace msg = programa::hospede_web::mensagem;

TEST(LinhaDoPainel, EnderecoSoLocalEDadosNaOrdemQueVier) {
  struct Caso {
    std::vector<std::string> argv;
    std::string url, dados;
  };
  const std::vector<Caso> casos = {
      {{"v", "--janela", "http://127.0.0.1:47233/", "--dados", "D"}, "http://127.0.0.1:47233/", "D"},
      {{"v", "--dados", "D", "--janela", "http://localhost:47233/flutuante?vidro=1"},
       "http://localhost:47233/flutuante?vidro=1", "D"},
      {{"v", "--janela", "http://127.0.0.1:8"}, "http://127.0.0.1:8", ""},
      {{"v", "--janela", "https://127.0.0.1:47233/"}, "", ""},
      {{"v", "--janela", "http://127.0.0.1:/"}, "", ""},
      {{"v", "--janela", "http://127.0.0.1:abc/"}, "", ""},
      {{"v", "--janela", "http://127.0.0.1:1@host.example/"}, "", ""},
      {{"v", "--janela", "http://192.168.0.9:47233/"}, "", ""},
      {{"v", "--janela", "HTTP://LOCALHOST:47233/"}, "", ""},
      {{"v", "--janela"}, "", ""},                                       // last: no address
      {{"v", "--janela-vidro", "http://127.0.0.1:1/"}, "", ""},          // not this option
      {{"v", "--janela", "http://127.0.0.1:1/", "--janela", "http://127.0.0.1:2/"}, "http://127.0.0.1:1/", ""},
  };
  for (const auto& c : casos) {
    auto [url, dados] = jp::ler_argumentos(c.argv);
    EXPECT_EQ(url, c.url) << c.argv.back();
    EXPECT_EQ(dados, c.dados) << c.argv.back();
  }
  EXPECT_EQ(jp::comando("/p/vantiro", "http://127.0.0.1:5/", "/d"),
            (std::vector<std::string>{"/p/vantiro", "--janela", "http://127.0.0.1:5/", "--dados", "/d"}));
}

TEST(LinhaDoPainel, TamanhoInicialEEndereco) {
  const std::vector<std::tuple<int, int, int, int>> tamanhos = {
      {1920, 1040, 1600, 884}, {1366, 728, 1161, 640}, {2560, 1400, 1600, 1000}, {1280, 680, 1088, 640},
      {1024, 728, 960, 640},   {800, 600, 800, 600},
  };
  for (auto [W, H, w, h] : tamanhos) EXPECT_EQ(jp::tamanho_inicial(W, H), std::make_pair(w, h)) << W << "x" << H;

  using E = std::optional<std::pair<std::string, long long>>;
  EXPECT_EQ(jp::endereco("http://127.0.0.1:47233/painel"), E({"127.0.0.1", 47233}));
  EXPECT_EQ(jp::endereco("http://localhost:47233"), E({"localhost", 47233}));
  EXPECT_EQ(jp::endereco("http://:47233/"), E({"127.0.0.1", 47233}));
  EXPECT_EQ(jp::endereco("http://127.0.0.1/"), E());
  EXPECT_EQ(jp::endereco("http://127.0.0.1:x/"), E());
  EXPECT_EQ(jp::endereco("127.0.0.1:47233"), E());
}

// A port that was free a moment ago (nothing listens there now).
unsigned short porta_sem_painel() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

struct OuvinteDoPainel {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a{io, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  std::string url() const { return "http://127.0.0.1:" + std::to_string(a.local_endpoint().port()) + "/"; }
};

TEST(VigiaDoPainel, SondaDeVerdadeEOitoFalhasSeguidasFecham) {
  OuvinteDoPainel ouvinte;
  const std::string fechado = "http://127.0.0.1:" + std::to_string(porta_sem_painel()) + "/";
  EXPECT_TRUE(jp::servidor_responde(ouvinte.url(), 1.5));
  EXPECT_FALSE(jp::servidor_responde(fechado, 1.5));
  EXPECT_TRUE(jp::servidor_responde("http://127.0.0.1/", 1.5)) << "an unreadable address never closes";

  // Probes answered by the pattern below, with real probes of the two addresses: 7 refusals, one
  // success, then refusals until the eighth in a row closes the window.
  const std::string padrao = "FFFFFFFOFFFFFFFF";
  std::size_t passo = 0;
  std::vector<double> esperas;
  SistemaFalso sis;
  jp::vigiar(
      "x", JANELA, sis,
      [&](double t) {
        esperas.push_back(t);
        return passo >= padrao.size() + 5;  // a stop far past the end: the close must come first
      },
      [&](const std::string&) { return jp::servidor_responde(padrao[passo++] == 'O' ? ouvinte.url() : fechado, 1.5); });
  EXPECT_EQ(passo, padrao.size());
  EXPECT_EQ(sis.fechamentos, 1);
  EXPECT_EQ(esperas, std::vector<double>(padrao.size(), 2.0));

  // The loop's end stops the watch before any probe.
  SistemaFalso outro;
  int sondas = 0;
  jp::vigiar("x", JANELA, outro, [](double) { return true; }, [&](const std::string&) { return ++sondas, false; });
  EXPECT_EQ(sondas, 0);
  EXPECT_EQ(outro.fechamentos, 0);
}

struct CenarioPainel : CenarioJanela {
  bool sem_arquivo = false;  // no loader library beside the program
  int rodar() {
    if (!sem_arquivo) teste::escrever(programa.caminho() / jp::DLL, "MZ");
    return jp::rodar("http://127.0.0.1:47233/", dados.caminho().string(), meios);
  }
};

TEST(RodarPainel, ResultadosDoProcesso) {
  struct Caso {
    const char* nome;
    std::function<void(CenarioPainel&)> preparar;
    int codigo;
    bool criou, destruiu, mostrou;
    int proprios = 0;  // the program's own loader asked for
  };
  const std::vector<Caso> casos = {
      {"sem COM", [](CenarioPainel& t) { t.sis.com = false; }, 5, false, false, false},
      {"sem DLL", [](CenarioPainel& t) { t.sem_dll = true; }, 3, false, false, false},
      // Without the library beside the program, the program's own loader, when this system has
      // a runtime for it.
      {"sem arquivo nem runtime", [](CenarioPainel& t) { t.sem_arquivo = true; }, 3, false, false, false, 1},
      {"sem arquivo, pelo runtime",
       [](CenarioPainel& t) {
         t.sem_arquivo = true;
         t.com_runtime = true;
       },
       0, true, false, true, 1},
      {"sem arquivo, sem o runtime",
       [](CenarioPainel& t) {
         t.sem_arquivo = true;
         t.com_runtime = true;
         t.carregador.hr = static_cast<Resultado>(0x80070002);
       },
       4, true, true, false, 1},
      {"classe recusada", [](CenarioPainel& t) { t.sis.registrar = false; }, 5, false, false, false},
      {"sem janela", [](CenarioPainel& t) { t.sis.janela = 0; }, 5, true, false, false},
      {"sem runtime", [](CenarioPainel& t) { t.carregador.hr = static_cast<Resultado>(0x80070002); }, 4, true, true,
       false},
      {"fechada", [](CenarioPainel&) {}, 0, true, false, true},
      {"laco falhou", [](CenarioPainel& t) { t.sis.falha_do_laco = true; }, 5, true, false, true},
      {"controle falhou",
       [](CenarioPainel& t) {
         t.sis.no_laco = [&t] {
           t.carregador.ao_criar(0, &t.ambiente);
           t.ambiente.ao_criar(-1, nullptr);
         };
       },
       4, true, false, true},
      {"controle falhou e laco tambem",
       [](CenarioPainel& t) {
         t.sis.falha_do_laco = true;
         t.sis.no_laco = [&t] { t.carregador.ao_criar(-5, nullptr); };
       },
       4, true, false, true},
  };
  for (const auto& c : casos) {
    CenarioPainel t;
    c.preparar(t);
    EXPECT_EQ(t.rodar(), c.codigo) << c.nome;
    auto tem = [&](const char* ch) { return std::count(t.sis.chamadas.begin(), t.sis.chamadas.end(), ch) == 1; };
    EXPECT_EQ(tem("criar"), c.criou) << c.nome;
    EXPECT_EQ(tem("destruir"), c.destruiu) << c.nome;
    EXPECT_EQ(tem("mostrar"), c.mostrou) << c.nome;
    EXPECT_EQ(t.threads.size(), c.mostrou ? 1u : 0u) << c.nome;
    EXPECT_EQ(t.proprios, c.proprios) << c.nome;
    // The library beside the program, when there, is the one loaded; otherwise none is.
    EXPECT_EQ(t.carregadas.size(), t.sem_arquivo || !t.sis.com ? 0u : 1u) << c.nome;
  }
}

TEST(RodarPainel, JanelaCentradaPerfilEMensagens) {
  CenarioPainel c;
  auto& sis = c.sis;
  auto& carregador = c.carregador;
  auto& controlador = c.controlador;
  sis.area = {0, 0, 1366, 728};
  sis.no_laco = [&] {
    EXPECT_EQ(sis.enviar(msg::FOCO), 77) << "focus before the controller: the default handling";
    sis.enviar(msg::TAMANHO);
    c.criar_tudo();
    EXPECT_EQ(sis.enviar(msg::FOCO), 0);
    EXPECT_EQ(sis.enviar(msg::MINMAX, 0, 1234), 0);
    EXPECT_EQ(sis.enviar(msg::FECHAR), 77);
    EXPECT_EQ(sis.enviar(msg::DESTRUIR), 0);
  };
  EXPECT_EQ(c.rodar(), 0);
  ASSERT_TRUE(sis.criada);
  EXPECT_EQ(sis.criada->classe, "VantiroPainel");
  EXPECT_EQ(sis.criada->titulo, "Vantiro");
  EXPECT_EQ(sis.criada->estilo, 0x00CF0000u);
  EXPECT_EQ(std::make_tuple(sis.criada->x, sis.criada->y, sis.criada->largura, sis.criada->altura),
            std::make_tuple(102, 44, 1161, 640));
  EXPECT_EQ(sis.classe->pincel, std::optional<std::uint32_t>(0x241D1B));
  EXPECT_TRUE(sis.classe->icone.empty()) << "no icon file: the system's icon";
  EXPECT_EQ(c.carregadas, std::vector<std::filesystem::path>{c.programa.caminho() / "WebView2Loader.dll"});
  EXPECT_EQ(carregador.pasta, c.dados.caminho() / "webview2");
  EXPECT_TRUE(std::filesystem::is_directory(c.dados.caminho() / "webview2"));
  EXPECT_EQ(c.threads, std::vector<std::string>{"painel-vigia"});
  EXPECT_EQ(sis.ativada, std::optional<bool>(true));
  EXPECT_EQ(controlador.focos, 1);
  EXPECT_EQ(controlador.fechados, 1);
  EXPECT_EQ(sis.minimos, (std::vector<std::pair<int, int>>{{720, 480}}));
  EXPECT_EQ(sis.chamadas.front(), "com");
  EXPECT_EQ(sis.chamadas[2], "app_id Vantiro.Painel");
}

TEST(JanelasDoPrograma, SemWindowsNadaAFecharNemATrazer) {
#ifdef _WIN32
  apoio::VezDasJanelas vez;  // no other test's own window on the desktop meanwhile
#endif
  // This build's program folder has no loader library.
  EXPECT_FALSE(std::filesystem::exists(jp::pasta_do_programa() / jp::DLL));
  EXPECT_FALSE(jp::disponivel());
  EXPECT_EQ(jp::fechar_janelas(), 0);
  EXPECT_FALSE(jp::trazer_para_frente());
  EXPECT_TRUE(jp::pasta_do_programa().is_absolute());
  // The real road: no loader beside this build and no runtime for the program's own, so no page.
  apoio::PastaTemporaria d;
#ifdef _WIN32
  // Windows looks for the installed runtime: here in a registry of the test's own, with none in it.
  // The window is made and goes again when the runtime cannot be had.
  apoio::RuntimeFalso nenhum;
  nenhum.usar();
  EXPECT_FALSE(jp::disponivel());
  EXPECT_EQ(jp::executar({"v", "--janela", "http://127.0.0.1:9/", "--dados", d.caminho().string()}), 4);
  EXPECT_EQ(jp::motivo_indisponivel(), "nenhum WebView2 Runtime instalado (sem a chave do EdgeUpdate)");
#else
  // Linux has no such runtime: nothing of the window is made, and the diary is told nothing.
  EXPECT_EQ(jp::executar({"v", "--janela", "http://127.0.0.1:9/", "--dados", d.caminho().string()}), 3);
  EXPECT_TRUE(std::filesystem::is_empty(d.caminho()));
  EXPECT_EQ(jp::motivo_indisponivel(), "");
#endif
  EXPECT_EQ(jp::executar({"v", "--janela", "https://127.0.0.1:9/"}), 2);
}

}  // namespace teste_janela_painel
