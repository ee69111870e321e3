#include "programa/janelas/janela_vidro.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>

#include "apoio/processo.hpp"
#include "janelas_falsas.hpp"
#include "pares/servidor_http.hpp"
#include "programa/auxiliar.hpp"

// A namespace of its own: the names it brings in stay out of the other files of the batch.
namespace teste_janela_vidro {

using namespace teste_janelas;
namespace jv = programa::janela_vidro;
namespace msg = programa::hospede_web::mensagem;
using json = nlohmann::ordered_json;
using jv::Geometria;

TEST(LinhaDoVidro, GeometriaIdiomaEEndereco) {
  struct Caso {
    std::vector<std::string> extra;
    Geometria geo;
    std::string idioma;
  };
  const std::vector<Caso> casos = {
      {{"--geo", "10,20,100,100"}, {10, 20, 280, 260}, "pt"},
      {{"--geo", "10,20,500"}, jv::GEO_PADRAO, "pt"},
      {{"--geo", "1.5,2,300,300"}, jv::GEO_PADRAO, "pt"},
      {{"--geo", "-900,0,400,700"}, {-900, 0, 400, 700}, "pt"},
      {{"--geo", " 10, 20, 300 , +400"}, {10, 20, 300, 400}, "pt"},
      {{"--geo", "10,20,300,400,5"}, jv::GEO_PADRAO, "pt"},
      {{"--geo", "99999999999,0,400,700"}, jv::GEO_PADRAO, "pt"},  // past the system's coordinates
      {{"--geo"}, jv::GEO_PADRAO, "pt"},
      {{"--idioma", "EN"}, jv::GEO_PADRAO, "pt"},
      {{"--idioma", "es"}, jv::GEO_PADRAO, "es"},
      {{"--idioma", "en", "--geo", "1,2,300,300"}, {1, 2, 300, 300}, "en"},
  };
  for (const auto& c : casos) {
    std::vector<std::string> argv{"v", "--dados", "D", "--janela-vidro", "http://127.0.0.1:47233/flutuante?vidro=1"};
    argv.insert(argv.begin() + 1, c.extra.begin(), c.extra.end());
    auto a = jv::ler_argumentos(argv);
    EXPECT_EQ(a.geo, c.geo) << argv[2];
    EXPECT_EQ(a.idioma, c.idioma) << argv[2];
    EXPECT_EQ(a.url, "http://127.0.0.1:47233/flutuante?vidro=1");
    EXPECT_EQ(a.dados, "D");
  }
  EXPECT_EQ(jv::ler_argumentos({"v", "--janela-vidro", "https://127.0.0.1:1/flutuante"}).url, "");
  EXPECT_EQ(jv::ler_argumentos({"v", "--janela", "http://127.0.0.1:1/"}).url, "");
  EXPECT_EQ(jv::titulo("en"), "Floating chat");
  EXPECT_EQ(jv::titulo("es"), "Chat flotante");
  EXPECT_EQ(jv::titulo("fr"), "Chat flutuante");

  auto linha = jv::comando("/p/v", "http://127.0.0.1:5/flutuante?vidro=1", "/d", 12.9, -3.7, 400, 700.5);
  EXPECT_EQ(linha, (std::vector<std::string>{"/p/v", "--janela-vidro", "http://127.0.0.1:5/flutuante?vidro=1",
                                             "--dados", "/d", "--geo", "12,-3,400,700", "--idioma", "pt"}));
  auto com_script = jv::comando("/usr/bin/py", "u", "d", 0, 0, 1, 1, "es", "/src/main.py");
  EXPECT_EQ(com_script[1], "/src/main.py");
  EXPECT_EQ(com_script.back(), "es");
  // What the line writes reads back as the same place.
  EXPECT_EQ(jv::ler_argumentos(linha).geo, (Geometria{12, -3, 400, 700}));
}

TEST(LinhaDoVidro, BibliotecaNaPastaDoProgramaOuNaDoFabricante) {
  apoio::PastaTemporaria raiz;
  const auto programa = raiz.caminho() / "src";
  const auto fabricante = raiz.caminho() / "compilacao" / "webview2" / "WebView2Loader.dll";
  std::filesystem::create_directories(programa);
  EXPECT_EQ(jv::achar_dll(programa, true), std::filesystem::path());
  teste::escrever(fabricante, "MZ");
  EXPECT_EQ(jv::achar_dll(programa, true), std::filesystem::path()) << "the packaged build looks beside itself only";
  EXPECT_EQ(jv::achar_dll(programa, false), fabricante);
  teste::escrever(programa / "WebView2Loader.dll", "MZ");
  EXPECT_EQ(jv::achar_dll(programa, false), programa / "WebView2Loader.dll");
  std::filesystem::create_directories(raiz.caminho() / "so_pasta" / "WebView2Loader.dll");
  EXPECT_EQ(jv::achar_dll(raiz.caminho() / "so_pasta", true), std::filesystem::path()) << "a folder is no library";
  EXPECT_TRUE(jv::compilado());
  EXPECT_FALSE(jv::disponivel());
}

TEST(LugarDoVidro, GeometriaNaTela) {
  struct Caso {
    Geometria geo;
    double escala;
    Retangulo area;
    Geometria esperado;
  };
  const std::vector<Caso> casos = {
      {{60, 80, 400, 700}, 1.25, {0, 0, 1920, 1032}, {75, 100, 500, 875}},
      {{60, 80, 400, 700}, 1.25, {0, 0, 1366, 728}, {75, 0, 500, 728}},
      {{60, 80, 400, 700}, 1.0, {0, 0, 1366, 728}, {60, 28, 400, 700}},
      {{1, 3, 5, 400}, 1.5, {}, {2, 4, 8, 600}},                            // halves to the even neighbour
      {{100, 50, 2000, 700}, 1.0, {0, 0, 1920, 1040}, {0, 50, 1920, 700}},  // shrunk, then pulled in
      {{2500, 100, 400, 700}, 1.0, {0, 0, 1920, 1040}, {1520, 100, 400, 700}},
      {{-1800, 100, 400, 700}, 1.0, {-1920, 0, 0, 1040}, {-1800, 100, 400, 700}},
      {{60, 80, 400, 700}, 0.4, {}, {60, 80, 400, 700}},
      {{60, 80, 400, 700}, 5.0, {}, {60, 80, 400, 700}},
      {{60, 80, 400, 700}, std::nan(""), {}, {60, 80, 400, 700}},
      {{60, 80, 400, 700}, 2.0, {}, {120, 160, 800, 1400}},  // an empty area: converted only
      {{60, 80, 400, 700}, 1.0, {0, 0, 0, 500}, {60, 80, 400, 700}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(jv::geometria_na_tela(c.geo, c.escala, c.area), c.esperado) << c.escala << " " << c.geo[0];
}

TEST(LugarDoVidro, FundoDesejadoEEnderecoDosAjustes) {
  const std::vector<std::pair<json, std::string>> fundos = {
      {json{{"fundo", "vidro"}}, "acrilico"},
      {json{{"fundo", "vidro"}, {"desfoque", false}}, "transparente"},
      {json{{"fundo", "vidro"}, {"desfoque", 0}}, "acrilico"},
      {json{{"fundo", "vidro"}, {"desfoque", true}}, "acrilico"},
      {json{{"fundo", "escuro"}, {"desfoque", false}}, "nada"},
      {json{{"fundo", "letras"}}, "transparente"},
      {json{{"fundo", 3}}, "transparente"},
      {json(), "transparente"},
      {json::object(), "transparente"},
      {json::array({"fundo", "escuro"}), "transparente"},
  };
  for (const auto& [cfg, modo] : fundos) EXPECT_EQ(jv::nome(jv::fundo_desejado(cfg)), modo) << cfg.dump();

  EXPECT_EQ(jv::url_config("http://127.0.0.1:47233/flutuante?vidro=1"),
            "http://127.0.0.1:47233/api/modulos/flutuante/config");
  EXPECT_EQ(jv::url_config("http://127.0.0.1:1/flutuante/flutuante"), "http://127.0.0.1:1/api/modulos/flutuante/config");
  EXPECT_EQ(jv::url_config("http://localhost:2/chat"), "http://localhost:2/chat/api/modulos/flutuante/config");
}

// A glass window's state on the fake system, at a scale of 1.25 unless told.
struct CenarioVidro {
  apoio::PastaTemporaria pasta;
  SistemaFalso sis;
  jv::EstadoVidro estado;
  jv::Registro registro{pasta.caminho()};
  jv::Vidro v{sis, estado, registro, 1.25, true, JANELA};
  programa::hospede_web::Hospede h{sis, estado, JANELA, "u", {}, {}};
  std::vector<std::string> log() const { return std::vector<std::string>(registro.linhas().begin(), registro.linhas().end()); }
  std::string texto(std::size_t i) const { return registro.linhas().at(i).substr(9); }
  std::intptr_t enviar(unsigned m, std::uintptr_t wp = 0, std::intptr_t lp = 0) {
    return jv::wndproc(v, h, JANELA, m, wp, lp);
  }
};

TEST(LugarDoVidro, FundoAplicadoUmaVezPorModoELinhaDoLugar) {
  CenarioVidro c;
  jv::aplicar_fundo(c.v, jv::Fundo::acrilico);
  jv::aplicar_fundo(c.v, jv::Fundo::acrilico);
  const std::vector<std::pair<unsigned, std::int32_t>> quatro = {{2, 1}, {33, 1}, {34, -2}, {38, 1}};
  EXPECT_EQ(c.sis.atributos, quatro);
  jv::aplicar_fundo(c.v, jv::Fundo::nada);
  EXPECT_EQ(c.sis.atributos.size(), 8u);
  ASSERT_EQ(c.registro.linhas().size(), 2u);
  EXPECT_EQ(c.texto(0), "fundo acrilico: transparente de verdade (o estilo é desenhado pela página)");
  EXPECT_EQ(c.texto(1), "fundo nada: transparente de verdade (o estilo é desenhado pela página)");

  CenarioVidro sem_dwm;
  sem_dwm.v.dwm = false;
  jv::aplicar_fundo(sem_dwm.v, jv::Fundo::transparente);
  EXPECT_TRUE(sem_dwm.sis.atributos.empty());
  EXPECT_TRUE(sem_dwm.registro.linhas().empty());
  EXPECT_EQ(sem_dwm.estado.fundo, std::optional<jv::Fundo>(jv::Fundo::transparente));

  struct Caso {
    std::optional<int> dpi;
    std::optional<Retangulo> monitor;
    const char* linha;
  };
  const Caso lugares[] = {
      {120, Retangulo{0, 0, 1920, 1032}, "janela: guardada (60, 80, 400, 700), escala 1.25, na tela (75, 100, 500, 875)"},
      {std::nullopt, Retangulo{0, 0, 1366, 728}, "janela: guardada (60, 80, 400, 700), escala 1.00, na tela (60, 28, 400, 700)"},
      {72, std::nullopt, "janela: guardada (60, 80, 400, 700), escala 1.00, na tela (60, 80, 400, 700)"},
      {144, std::nullopt, "janela: guardada (60, 80, 400, 700), escala 1.50, na tela (90, 120, 600, 1050)"},
  };
  for (const auto& l : lugares) {
    CenarioVidro p;
    p.sis.dpi = l.dpi;
    p.sis.monitor = l.monitor;
    jv::posicionar(p.v, jv::GEO_PADRAO);
    EXPECT_EQ(p.texto(0), l.linha);
  }
  CenarioVidro p;
  p.sis.dpi = 120;
  jv::posicionar(p.v, jv::GEO_PADRAO);
  EXPECT_EQ(p.v.escala, 1.25);
  EXPECT_EQ(p.sis.pedido_monitor, (Retangulo{75, 100, 575, 975})) << "the monitor is chosen for the scaled place";
}

TEST(EntradaDoVidro, TiquesDoPonteiroAEscala125) {
  // The window at (100, 100), 500 x 800: the bar is 57.5 px high, the buttons the right 200 px,
  // the corner 25 px; a press starts on its first tick and moves nothing then.
  struct Caso {
    const char* nome;
    plataforma::Ponto press;
    bool frente, travado;
    std::vector<plataforma::Ponto> depois;
    std::vector<std::pair<int, int>> movimentos, tamanhos;
  };
  const std::vector<Caso> casos = {
      {"3 px ficam, 4 px movem tudo", {200, 120}, true, false, {{202, 121}, {203, 121}, {250, 150}},
       {{103, 101}, {150, 130}}, {}},
      {"dy igual a barra ainda arrasta", {200, 157}, true, false, {{210, 157}}, {{110, 100}}, {}},
      {"dy além da barra", {200, 158}, true, false, {{210, 157}}, {}, {}},
      {"dx no começo dos botões", {400, 110}, true, false, {{300, 110}}, {}, {}},
      {"dx antes dos botões", {399, 110}, true, false, {{389, 110}}, {{90, 100}}, {}},
      {"borda direita e de baixo contam como dentro", {600, 900}, true, false, {{560, 850}},
       {}, {{460, 750}}},
      {"canto encolhe até o mínimo", {590, 890}, true, false, {{100, 100}}, {}, {{350, 325}}},
      {"fora da janela", {601, 120}, true, false, {{700, 120}}, {}, {}},
      {"outra janela na frente", {200, 120}, false, false, {{250, 150}}, {}, {}},
      {"travado", {200, 120}, true, true, {{250, 150}}, {}, {}},
  };
  for (const auto& c : casos) {
    CenarioVidro s;
    s.sis.ret_janela = {100, 100, 600, 900};
    s.sis.frente = c.frente ? JANELA : 0x999;
    s.estado.travado = c.travado;
    s.sis.botao = true;
    s.sis.pos_cursor = c.press;
    jv::arrastar(s.v);
    ASSERT_TRUE(s.estado.arrasto) << c.nome;
    s.sis.frente = JANELA;  // coming forward later changes nothing for this press
    for (auto p : c.depois) {
      s.sis.pos_cursor = p;
      jv::arrastar(s.v);
    }
    EXPECT_EQ(s.sis.movimentos, c.movimentos) << c.nome;
    EXPECT_EQ(s.sis.tamanhos, c.tamanhos) << c.nome;
    s.sis.botao = false;
    jv::arrastar(s.v);
    EXPECT_FALSE(s.estado.arrasto) << c.nome;
  }

  // A lock that arrives during a press does not stop it.
  CenarioVidro s;
  s.sis.ret_janela = {100, 100, 600, 900};
  s.sis.botao = true;
  s.sis.pos_cursor = {200, 120};
  jv::arrastar(s.v);
  s.estado.travado = true;
  s.sis.pos_cursor = {210, 120};
  jv::arrastar(s.v);
  EXPECT_EQ(s.sis.movimentos, (std::vector<std::pair<int, int>>{{110, 100}}));
  EXPECT_EQ(s.enviar(msg::MINMAX, 0, 1), 0);
  EXPECT_EQ(s.sis.minimos, (std::vector<std::pair<int, int>>{{350, 325}}));
}

TEST(EntradaDoVidro, MouseAtravessaSoComCursorEscondidoEOutraNaFrente) {
  CenarioVidro s;
  jv::deixar_passar(s.v);  // the first tick always writes the style
  ASSERT_EQ(s.sis.estilos.size(), 1u);
  EXPECT_EQ(s.sis.estilos[0], 0x00200000);
  jv::deixar_passar(s.v);
  EXPECT_EQ(s.sis.estilos.size(), 1u) << "no write while the decision stays";
  s.sis.visivel = false;
  jv::deixar_passar(s.v);
  EXPECT_EQ(s.sis.estilos.size(), 1u) << "hidden cursor, but this window is in front";
  s.sis.frente = 0x999;
  jv::deixar_passar(s.v);
  ASSERT_EQ(s.sis.estilos.size(), 2u);
  EXPECT_EQ(s.sis.estilos[1], 0x00200000 | 0x80000 | 0x20);
  EXPECT_EQ(s.sis.camadas, 1);
  s.sis.visivel = std::nullopt;  // no answer about the cursor: it counts as visible
  jv::deixar_passar(s.v);
  ASSERT_EQ(s.sis.estilos.size(), 3u);
  EXPECT_EQ(s.sis.estilos[2], 0x00200000);
  EXPECT_EQ(s.sis.camadas, 1);
}

TEST(EntradaDoVidro, TimerDeUmSegundoEMensagens) {
  CenarioVidro s;
  EXPECT_EQ(s.enviar(msg::TIMER, 2), 0);
  s.estado.falhas = 19;
  s.estado.quer = jv::Fundo::nada;
  EXPECT_EQ(s.enviar(msg::TIMER, 2), 0);
  EXPECT_EQ(s.sis.fechamentos, 0);
  s.estado.travado = true;
  s.estado.falhas = 20;
  EXPECT_EQ(s.enviar(msg::TIMER, 2), 0);
  EXPECT_EQ(s.enviar(msg::TIMER, 2), 0);
  EXPECT_EQ(s.sis.fechamentos, 2) << "closing again on every tick until the window is gone";
  EXPECT_EQ(s.log().size(), 4u);
  EXPECT_EQ(s.texto(0), "travado=False (só não mexe a janela)");
  EXPECT_EQ(s.texto(1), "fundo acrilico: transparente de verdade (o estilo é desenhado pela página)");
  EXPECT_EQ(s.texto(2), "fundo nada: transparente de verdade (o estilo é desenhado pela página)");
  EXPECT_EQ(s.texto(3), "travado=True (só não mexe a janela)");

  EXPECT_EQ(s.enviar(msg::CALCULAR_AREA, 1), 0);
  EXPECT_EQ(s.enviar(msg::CALCULAR_AREA, 0), 77);
  EXPECT_EQ(s.enviar(msg::APAGAR_FUNDO), 1);
  EXPECT_EQ(s.enviar(msg::FOCO), 77);
  EXPECT_EQ(s.enviar(msg::FECHAR), 77);
  EXPECT_EQ(s.enviar(msg::TIMER, 9), 0);
  ControladorFalso ctl;
  s.estado.controller = &ctl;
  EXPECT_EQ(s.enviar(msg::FOCO), 0);
  EXPECT_EQ(s.enviar(msg::DESTRUIR), 0);
  EXPECT_EQ(ctl.focos, 1);
  EXPECT_EQ(ctl.fechados, 1);
  EXPECT_EQ(s.sis.saida, std::optional<int>(0));
}

TEST(AjustesDoVidro, LeituraDaResposta) {
  struct Caso {
    std::string corpo;
    bool ok;
    const char* quer;
    bool travado;
  };
  const std::vector<Caso> casos = {
      {R"({"cfg":{"fundo":"escuro","travado":true},"stats":{}})", true, "nada", true},
      {R"({"cfg":{"fundo":"vidro","desfoque":false}})", true, "transparente", false},
      {R"({"cfg":{"fundo":"vidro","travado":"sim"}})", true, "acrilico", true},
      {R"({"cfg":{"fundo":"vidro","travado":0}})", true, "acrilico", false},
      {R"({"stats":{}})", true, "transparente", false},
      {R"({"cfg":[]})", true, "transparente", false},
      {R"({"cfg":[1]})", false, "transparente", true},   // the mode was written before the fault
      {R"([1,2])", false, "acrilico", true},
      {"{ruim", false, "acrilico", true},
      {"{\"cfg\":{\"fundo\":\"\xff\"}}", false, "acrilico", true},
      {std::string(70, '[') + std::string(70, ']'), false, "acrilico", true},
  };
  for (const auto& c : casos) {
    jv::EstadoVidro e;
    e.travado = true;
    EXPECT_EQ(jv::ler_resposta_config(c.corpo, e), c.ok) << c.corpo;
    EXPECT_EQ(jv::nome(e.quer), c.quer) << c.corpo;
    EXPECT_EQ(e.travado, c.travado) << c.corpo;
  }
}

TEST(AjustesDoVidro, PerguntaAoServidorDeVerdade) {
  pares::ServidorHttp servidor;
  std::mutex trava;  // the server answers on a thread of its own
  std::string corpo = R"({"cfg":{"fundo":"escuro","travado":true}})";
  int status = 200;
  auto mudar = [&](int st, std::string c) {
    std::lock_guard<std::mutex> l(trava);
    status = st;
    corpo = std::move(c);
  };
  servidor.tratador([&](const pares::Pedido&) {
    std::lock_guard<std::mutex> l(trava);
    pares::Resposta r;
    r.status = status;
    r.corpo = corpo;
    r.tipo = "application/json";
    return r;
  });
  const std::string pagina = servidor.base() + "/flutuante?vidro=1";
  jv::EstadoVidro e;
  // One pass per wait; the script changes the server between passes.
  std::vector<std::function<void()>> roteiro;
  std::vector<int> falhas;
  std::size_t passo = 0;
  auto esperar = [&](double t) {
    EXPECT_EQ(t, 1.0);
    falhas.push_back(e.falhas);
    if (passo == roteiro.size()) return true;
    roteiro[passo++]();
    return false;
  };
  roteiro = {
      [&] { mudar(200, "{}"); },  // no cfg: a success
      [&] { mudar(404, "{}"); },  // error statuses
      [&] { mudar(500, "{}"); },
      [&] { mudar(200, "nada de json"); },
  };
  jv::perguntar(pagina, e, esperar);
  EXPECT_EQ(falhas, (std::vector<int>{0, 0, 1, 2, 3}));
  ASSERT_EQ(servidor.pedidos().size(), 5u);
  EXPECT_EQ(servidor.pedidos()[0].alvo, "/api/modulos/flutuante/config");
  EXPECT_EQ(servidor.pedidos()[0].metodo, "GET");
  EXPECT_EQ(jv::nome(e.quer), "transparente");
  EXPECT_FALSE(e.travado);

  // 19 failures then one success: back to 0; 20 in a row reach the closing count.
  const std::string recusado = "http://127.0.0.1:" + std::to_string([] {
                                 pares::ServidorHttp s;
                                 return s.porta();
                               }()) + "/flutuante";
  for (int rodada : {19, 20}) {
    jv::EstadoVidro f;
    int n = 0;
    jv::perguntar(recusado, f, [&](double) { return ++n == rodada; });
    EXPECT_EQ(f.falhas, rodada);
    if (rodada == 19) {
      mudar(200, R"({"cfg":{"fundo":"vidro"}})");
      jv::perguntar(pagina, f, [](double) { return true; });
      EXPECT_EQ(f.falhas, 0);
      EXPECT_EQ(jv::nome(f.quer), "acrilico");
    }
  }
}

TEST(RegistroDoVidro, DuzentasLinhasCrlfTrezentosCaracteres) {
  apoio::PastaTemporaria pasta;
  jv::Registro r(pasta.caminho());
  for (int i = 1; i <= 250; ++i) r.anotar("linha " + std::to_string(i));
  std::string longo;
  for (int i = 0; i < 400; ++i) longo += "é";
  r.anotar(longo);
  const std::string texto = teste::ler(pasta.caminho() / "_log-vidro.txt");
  std::vector<std::string> linhas;
  std::size_t i = 0;
  for (std::size_t fim; (fim = texto.find("\r\n", i)) != std::string::npos; i = fim + 2) linhas.push_back(texto.substr(i, fim - i));
  EXPECT_EQ(i, texto.size()) << "every line ends with CR LF";
  ASSERT_EQ(linhas.size(), 200u);
  const std::regex hora(R"(\d\d:\d\d:\d\d )");
  EXPECT_TRUE(std::regex_match(linhas[0].substr(0, 9), hora));
  EXPECT_EQ(linhas[0].substr(9), "linha 52");
  EXPECT_EQ(linhas[198].substr(9), "linha 250");
  std::string cortado;
  for (int k = 0; k < 300; ++k) cortado += "é";
  EXPECT_EQ(linhas[199].substr(9), cortado);
  EXPECT_EQ(texto.find('\n'), texto.find("\r\n") + 1);

  jv::Registro sem_pasta(pasta.caminho() / "nao" / "existe");
  sem_pasta.anotar("x");
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "nao"));
  EXPECT_EQ(sem_pasta.linhas().size(), 1u);
}

// rodar on the fake system: the result and how many log lines the process wrote.
struct CenarioRodarVidro : CenarioJanela {
  bool sem_arquivo = false;
  int rodar(std::string url = "http://127.0.0.1:47233/flutuante?vidro=1") {
    if (!sem_arquivo) teste::escrever(programa.caminho() / "WebView2Loader.dll", "MZ");
    return jv::rodar(url, dados.caminho().string(), jv::GEO_PADRAO, "en", meios);
  }
  std::size_t linhas_do_log() const {
    const auto t = teste::ler(dados.caminho() / "_log-vidro.txt");
    return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
  }
};

TEST(RodarVidro, ResultadosEContasDoLog) {
  struct Caso {
    const char* nome;
    std::function<void(CenarioRodarVidro&)> preparar;
    int codigo;
    std::size_t linhas;
    bool perfil = true;
  };
  const std::vector<Caso> casos = {
      {"sem endereço", [](CenarioRodarVidro&) {}, 5, 0, false},
      {"sem COM", [](CenarioRodarVidro& t) { t.sis.com = false; }, 5, 0, false},
      {"sem arquivo", [](CenarioRodarVidro& t) { t.sem_arquivo = true; }, 3, 0, false},
      // No library where it is looked for: the program's own loader, through the installed runtime.
      {"sem arquivo, pelo runtime",
       [](CenarioRodarVidro& t) {
         t.sem_arquivo = true;
         t.com_runtime = true;
         t.sis.no_laco = [&t] {
           t.criar_tudo();
           t.sis.enviar(msg::DESTRUIR);
         };
       },
       0, 4},
      {"não carrega", [](CenarioRodarVidro& t) { t.sem_dll = true; }, 3, 0, false},
      {"classe recusada", [](CenarioRodarVidro& t) { t.sis.registrar = false; }, 5, 1, false},
      {"sem janela", [](CenarioRodarVidro& t) { t.sis.janela = 0; }, 5, 2, false},
      {"sem runtime", [](CenarioRodarVidro& t) { t.carregador.hr = -2147024894; }, 4, 3},
      {"sem runtime nem compositor",
       [](CenarioRodarVidro& t) {
         t.carregador.hr = -2147024894;
         t.sis.compositor = false;
       },
       4, 2},
      {"controle falhou",
       [](CenarioRodarVidro& t) {
         t.sis.no_laco = [&t] {
           t.carregador.ao_criar(0, &t.ambiente);
           t.ambiente.ao_criar(5, nullptr);
         };
       },
       4, 3},
      {"fechada",
       [](CenarioRodarVidro& t) {
         t.sis.no_laco = [&t] {
           t.criar_tudo();
           t.sis.enviar(msg::DESTRUIR);
         };
       },
       0, 4},
      {"laço falhou", [](CenarioRodarVidro& t) { t.sis.falha_do_laco = true; }, 5, 3},
  };
  const std::set<std::string> com_web_view = {"sem arquivo, pelo runtime", "controle falhou", "fechada", "laço falhou"};
  for (const auto& c : casos) {
    CenarioRodarVidro t;
    c.preparar(t);
    EXPECT_EQ(t.rodar(std::string(c.nome) == "sem endereço" ? "" : "http://127.0.0.1:47233/flutuante?vidro=1"),
              c.codigo)
        << c.nome;
    EXPECT_EQ(t.linhas_do_log(), c.linhas) << c.nome;
    EXPECT_EQ(std::filesystem::exists(t.dados.caminho() / "webview2-flutuante"), c.perfil) << c.nome;
    // The program's own loader only where no library was found, and never after a library failed.
    EXPECT_EQ(t.proprios, t.sem_arquivo ? 1 : 0) << c.nome;
    // The panel is asked for the settings only where a web view was being made.
    EXPECT_EQ(t.threads.empty(), !com_web_view.contains(c.nome)) << c.nome;
  }
}

TEST(RodarVidro, JanelaCriadaEscondidaComTimersETitulo) {
  CenarioRodarVidro t;
  t.sis.dpi = 120;
  t.sis.no_laco = [&t] {
    t.criar_tudo();
    t.sis.enviar(msg::DESTRUIR);
  };
  EXPECT_EQ(t.rodar(), 0);
  ASSERT_TRUE(t.sis.criada);
  EXPECT_EQ(t.sis.criada->classe, "VantiroFlutuante");
  EXPECT_EQ(t.sis.criada->titulo, "Floating chat");
  EXPECT_EQ(t.sis.criada->estilo, 0x800A0000u);
  EXPECT_EQ(t.sis.criada->estilo_ex, 0x00200000u);
  EXPECT_EQ(std::make_tuple(t.sis.criada->x, t.sis.criada->y, t.sis.criada->largura, t.sis.criada->altura),
            std::make_tuple(75, 100, 500, 875));
  EXPECT_FALSE(t.sis.classe->pincel.has_value());
  EXPECT_EQ(t.sis.variaveis.at("WEBVIEW2_DEFAULT_BACKGROUND_COLOR"), "00000000");
  EXPECT_EQ(t.sis.timers, (std::vector<std::pair<unsigned, unsigned>>{{1, 15}, {2, 1000}}));
  EXPECT_EQ(t.sis.ativada, std::optional<bool>(false)) << "shown without taking the focus from the game";
  EXPECT_EQ(t.threads, std::vector<std::string>{"vidro-config"});
  EXPECT_EQ(t.carregador.pasta, t.dados.caminho() / "webview2-flutuante");
  EXPECT_EQ(t.controlador.pagina_falsa.navegacoes, std::vector<std::string>{"http://127.0.0.1:47233/flutuante?vidro=1"});
  const auto log = teste::ler(t.dados.caminho() / "_log-vidro.txt");
  EXPECT_NE(log.find("janela de vidro: Windows build 22631, endereço http://127.0.0.1:47233/flutuante?vidro=1\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("fundo da página: QI=0 put=0 agora A=0 R=0 G=0 B=0\r\n"), std::string::npos);
}

}  // namespace teste_janela_vidro
