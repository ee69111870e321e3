// The panel's own window on Windows, as the program opens it: the real starter runs a copy of the
// real program as the window process, and the browser fallback is what the streamer then gets:
// with a loader library that is no loader, and with each way the installed runtime (a stand-in,
// tests/apoio/webview2_falso.hpp) can be missing or fail, the reason in the diary.
// Windows only: the window and WebView2 exist nowhere else.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio/soquete.hpp"
#include "apoio/webview2_falso.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "plataforma/ambiente.hpp"
#include "programa/janela_propria_windows.hpp"
#include "programa/janelas/janela_painel.hpp"
#include "programa/painel/janelas.hpp"

#include <windows.h>

namespace {

namespace fs = std::filesystem;
namespace pp = programa::painel;
namespace jp = programa::janela_painel;

// The opening as the main program makes it here: the system's starter and window finder, the
// program's own launch line; no browser application window, the system's browser and the diary
// recorded.
pp::ContextoJanelas contexto_real(const fs::path& exe, const fs::path& programa, const fs::path& dados,
                                  std::vector<std::string>& abertos, std::vector<std::string>& diario) {
  pp::ContextoJanelas c = pp::contexto_do_sistema();
  c.exe = exe.string();
  c.base_dir = programa;
  c.dados_dir = dados;
  c.sem_abrir = [] { return false; };
  c.navegadores_instalados = [] { return std::vector<std::string>(); };
  c.abrir_no_sistema = [&abertos](const std::string& u) {
    abertos.push_back(u);
    return true;
  };
  c.diario = [&diario](std::string_view, std::string_view msg, bool) { diario.emplace_back(msg); };
  c.painel_comando = [](const std::string& e, const std::string& u, const std::string& d) { return jp::comando(e, u, d); };
  c.painel_trazer_para_frente = [] { return jp::trazer_para_frente(); };
  return c;
}

TEST(JanelaPropriaWindows, SemOCarregadorDoWebView2OPainelAbreNoNavegador) {
  apoio::VezDasJanelas vez;  // the opening looks for the panel's window by its class
  apoio::PastaTemporaria programa, dados;
  const fs::path exe = programa.caminho() / "Vantiro.exe";
  fs::copy_file(VANTIRO_BIN, exe);
  // A library that loads but is not WebView2's loader (no entry point of its own): the window
  // process ends with the code of a loader that cannot be loaded.
  wchar_t sistema[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(sistema, MAX_PATH);
  ASSERT_GT(n, 0u);
  fs::copy_file(fs::path(std::wstring(sistema, n)) / "version.dll", programa.caminho() / jp::DLL);
  pares::ServidorHttp painel;  // the window process sees a panel server that answers
  const std::string url = painel.base() + "/";

  std::vector<std::string> abertos, diario;
  auto fazer = [&] {
    pp::ContextoJanelas c = contexto_real(exe, programa.caminho(), dados.caminho(), abertos, diario);
    c.painel_disponivel = [&] { return fs::exists(programa.caminho() / jp::DLL); };
    return std::make_shared<pp::Janelas>(std::move(c));
  };

  auto j = fazer();
  EXPECT_FALSE(j->abrir_url_painel(url, "app"));  // false: the system's browser took it
  EXPECT_EQ(abertos, std::vector<std::string>{url});
  EXPECT_TRUE(j->janela_propria_falhou());
  ASSERT_EQ(diario.size(), 1u);
  EXPECT_EQ(diario[0],
            "janela própria não abriu neste PC (código 3: o WebView2Loader.dll não tem a entrada "
            "CreateCoreWebView2EnvironmentWithOptions); usando o navegador");
  // Given up for the run: the next opening goes straight to the browser.
  EXPECT_FALSE(j->abrir_url_painel(url, "app"));
  EXPECT_EQ(abertos.size(), 2u);
  EXPECT_EQ(diario.size(), 1u);

  // No loader beside the program: no window process at all.
  fs::remove(programa.caminho() / jp::DLL);
  abertos.clear();
  diario.clear();
  auto sem = fazer();
  EXPECT_FALSE(sem->abrir_url_painel(url, "app"));
  EXPECT_EQ(abertos, std::vector<std::string>{url});
  EXPECT_TRUE(diario.empty());
  EXPECT_FALSE(sem->janela_propria_falhou());
}

// The main program opening its panel, with the system's own starter and window finder: through
// the stand-in runtime it stands open in the own window once its page loaded; every failure before
// that ends in the browser with its reason, however late it comes (the window is up long before
// the controller's answer), an address taken and then not loaded among them, and a runtime that
// never answers is ended at the deadline. What happens to the page after it loaded changes nothing.
TEST(JanelaPropriaWindows, CadaFalhaDoRuntimeAbreONavegadorComOMotivo) {
  apoio::VezDasJanelas vez;
  const fs::path sem_entrada = WEBVIEW2_SEM_ENTRADA;
  struct Caso {
    const char* nome;
    std::function<void(apoio::RuntimeFalso&, const fs::path& pasta)> montar;
    std::string modo;
    bool janela_propria;  // the panel stood open in its own window
    std::string linha;    // the diary's line; "{pasta}" is the case's application folder
    // Where the panel stands open: the stand-in's last line before it is closed.
    std::string ultima = "navegacao sucesso=1 status=0 invoke=0\n";
    bool painel_fechado = false;  // the panel's address is a port where nothing listens
  };
  const std::string pv = "120.0.2210.91";
  const std::string CONTROLE_FALHOU =
      "janela própria não abriu neste PC (código 4: o WebView2 não criou o controle (HRESULT 0x80070005)); usando o "
      "navegador";
  auto instalado = [pv](apoio::RuntimeFalso& r, const fs::path& a) {
    r.instalar(a, pv);
    r.registrar(apoio::RuntimeFalso::Escopo::usuario, pv, a);
  };
  const std::vector<Caso> casos = {
      {"pelo runtime", instalado, "", true, ""},
      {"nenhum runtime", [](apoio::RuntimeFalso&, const fs::path&) {}, "", false,
       "janela própria indisponível (nenhum WebView2 Runtime instalado (sem a chave do EdgeUpdate)); usando o "
       "navegador"},
      {"versão inválida",
       [](apoio::RuntimeFalso& r, const fs::path& a) {
         r.instalar(a, "0.0.0.0");
         r.registrar(apoio::RuntimeFalso::Escopo::maquina_32, "0.0.0.0", a);
       },
       "", false, "janela própria indisponível (versão do WebView2 Runtime inválida (\"0.0.0.0\")); usando o navegador"},
      {"sem a biblioteca",
       [pv](apoio::RuntimeFalso& r, const fs::path& a) {
         fs::create_directories(a / pv);
         r.registrar(apoio::RuntimeFalso::Escopo::usuario, pv, a);
       },
       "", false,
       "janela própria indisponível (WebView2 Runtime 120.0.2210.91 sem o EmbeddedBrowserWebView.dll em "
       "{pasta}\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll); usando o navegador"},
      {"biblioteca sem a entrada",
       [pv, sem_entrada](apoio::RuntimeFalso& r, const fs::path& a) {
         r.instalar(a, pv, sem_entrada);
         r.registrar(apoio::RuntimeFalso::Escopo::usuario, pv, a);
       },
       "", false,
       "janela própria não abriu neste PC (código 4: o EmbeddedBrowserWebView.dll do WebView2 Runtime 120.0.2210.91 "
       "não tem a entrada CreateWebViewEnvironmentWithOptionsInternal); usando o navegador"},
      {"a entrada recusa", instalado, "recusar", false,
       "janela própria não abriu neste PC (código 4: a entrada do WebView2 Runtime 120.0.2210.91 recusou (HRESULT "
       "0x80004005)); usando o navegador"},
      {"o ambiente falha", instalado, "ambiente", false,
       "janela própria não abriu neste PC (código 4: o WebView2 não criou o ambiente (HRESULT 0x80070005)); usando o "
       "navegador"},
      {"o controle falha", instalado, "controle", false, CONTROLE_FALHOU},
      {"o controle falha em 0,1 s", instalado, "controle:100", false, CONTROLE_FALHOU},
      {"o controle falha em 1,5 s", instalado, "controle:1500", false, CONTROLE_FALHOU},
      {"o controle falha em 6 s", instalado, "controle:6000", false, CONTROLE_FALHOU},
      {"o controle não dá a página", instalado, "sem-pagina", false,
       "janela própria não abriu neste PC (código 4: o controle do WebView2 não deu a página (HRESULT 0x00000000, sem "
       "objeto)); usando o navegador"},
      {"o runtime encerra o processo com 0", instalado, "sair:1500", false,
       "janela própria não abriu neste PC (código 0: a janela terminou sem ser fechada); usando o navegador"},
      {"o runtime nunca responde", instalado, "mudo", false,
       "janela própria não abriu neste PC (o WebView2 não mostrou a página em 30 s; janela encerrada); usando o "
       "navegador"},
      {"a página aceita o endereço e não carrega", instalado, "nao-carrega", false,
       "janela própria não abriu neste PC (código 4: a página do WebView2 não carregou (erro web 7: tempo "
       "esgotado)); usando o navegador"},
      {"o painel não responde", instalado, "", false,
       "janela própria não abriu neste PC (código 4: a página do WebView2 não carregou (erro web 12: não "
       "conectou)); usando o navegador",
       "", true},
      {"a navegação nunca termina", instalado, "sem-fim", false,
       "janela própria não abriu neste PC (o WebView2 não mostrou a página em 30 s; janela encerrada); usando o "
       "navegador"},
      {"a navegação termina dentro do Navigate", instalado, "na-hora", true, ""},
      {"a navegação é substituída e depois carrega", instalado, "cancelada", true, ""},
      {"a página carrega e depois cai", instalado, "depois-cai", true, "", "navegacao sucesso=0 status=11 invoke=0\n"},
  };
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "<html>painel</html>", "text/html"}; });
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string url =
        k.painel_fechado ? "http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/" : painel.base() + "/";
    apoio::RuntimeFalso runtime;
    teste::ProgramaCopiado p;
    const fs::path aplicacao = p.pasta.caminho() / "EdgeWebView" / "Application";
    k.montar(runtime, aplicacao);
    runtime.usar(k.modo);  // this process and the window process it starts
    plataforma::definir_variavel("QZV_PASTA_DADOS", nucleo::texto_do_caminho(p.dados.caminho()));
    std::vector<std::string> abertos, diario;
    pp::ContextoJanelas c = contexto_real(p.exe, p.pasta.caminho(), p.dados.caminho(), abertos, diario);
    // The program's own answers, as the main program plugs them.
    c.painel_disponivel = [] { return jp::disponivel(); };
    c.painel_motivo = [] { return jp::motivo_indisponivel(); };
    auto j = std::make_shared<pp::Janelas>(std::move(c));

    EXPECT_EQ(j->abrir_url_painel(url, "app"), k.janela_propria);
    if (k.janela_propria) {
      EXPECT_TRUE(abertos.empty());
      EXPECT_TRUE(diario.empty()) << diario.at(0);
      ASSERT_TRUE(runtime.esperar(k.ultima)) << runtime.linhas();
      EXPECT_TRUE(abertos.empty());
      EXPECT_TRUE(diario.empty()) << diario.at(0);
      // Closed by its close request, as the program's own closing of its windows asks.
      const auto filhos = apoio::filhos_de(static_cast<long>(::GetCurrentProcessId()), "Vantiro.exe");
      ASSERT_EQ(filhos.size(), 1u);
      const HWND h = teste::janela_do_processo(L"VantiroPainel", filhos[0]);
      ASSERT_NE(h, nullptr);
      ASSERT_TRUE(::PostMessageW(h, WM_CLOSE, 0, 0));
      EXPECT_TRUE(runtime.esperar("fechar\n")) << runtime.linhas();
    } else {
      EXPECT_EQ(abertos, std::vector<std::string>{url});
      std::string linha = k.linha;
      if (auto i = linha.find("{pasta}"); i != std::string::npos) linha.replace(i, 7, aplicacao.string());
      EXPECT_EQ(diario, std::vector<std::string>{linha});
      // A window process that failed gives the own window up for the run; one never started does not.
      EXPECT_EQ(j->janela_propria_falhou(), linha.find("não abriu neste PC") != std::string::npos);
    }
    for (long pid : apoio::filhos_de(static_cast<long>(::GetCurrentProcessId()), "Vantiro.exe")) {
      const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!apoio::processo_terminou(pid) && std::chrono::steady_clock::now() < prazo)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_TRUE(apoio::processo_terminou(pid));
    }
    plataforma::remover_variavel("QZV_PASTA_DADOS");
  }
}

}  // namespace
#endif
