// The program's own web view loader on Windows (and Wine): the installed runtime found as its
// installer registers it, and the environment, controller and page made through the runtime's own
// entry point, here a stand-in library that answers as the runtime does (tests/pares/webview2_falso).
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apoio/soquete.hpp"
#include "apoio/webview2_falso.hpp"
#include "pares/servidor_http.hpp"
#include "plataforma/webview.hpp"

namespace webview_runtime_teste {

namespace fs = std::filesystem;
namespace wv = plataforma::webview;
using Escopo = apoio::RuntimeFalso::Escopo;

fs::path dll_em(const fs::path& location, const std::string& pv) {
  return location / pv / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
}

TEST(WebviewRuntime, AchadoComoOInstaladorRegistra) {
  struct Caso {
    const char* nome;
    // Registers what the case needs; the folder of the runtime expected, if one is.
    std::function<std::optional<fs::path>(apoio::RuntimeFalso&, const fs::path& pasta)> montar;
    bool por_usuario;
    std::string motivo;  // when none is found; "{pasta}" stands for the case's folder
  };
  const std::vector<Caso> casos = {
      {"nada registrado", [](apoio::RuntimeFalso&, const fs::path&) { return std::optional<fs::path>(); }, false,
       "nenhum WebView2 Runtime instalado (sem a chave do EdgeUpdate)"},
      {"removido (0.0.0.0)",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p, "0.0.0.0");
         r.registrar(Escopo::usuario, "0.0.0.0", p);
         return std::optional<fs::path>();
       },
       false, "versão do WebView2 Runtime inválida (\"0.0.0.0\")"},
      {"versão que não é versão",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.registrar(Escopo::usuario, "120.0.abc.1", p);
         return std::optional<fs::path>();
       },
       false, "versão do WebView2 Runtime inválida (\"120.0.abc.1\")"},
      {"antigo demais",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p, "86.0.615.9");
         r.registrar(Escopo::usuario, "86.0.615.9", p);
         return std::optional<fs::path>();
       },
       false, "WebView2 Runtime 86.0.615.9 antigo demais (precisa de 86.0.616.0 ou mais novo)"},
      {"sem a biblioteca na pasta",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         fs::create_directories(p / "120.0.2210.91");
         r.registrar(Escopo::usuario, "120.0.2210.91", p);
         return std::optional<fs::path>();
       },
       false,
       "WebView2 Runtime 120.0.2210.91 sem o EmbeddedBrowserWebView.dll em "
       "{pasta}\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"chave sem pasta",
       [](apoio::RuntimeFalso& r, const fs::path&) {
         r.registrar(Escopo::usuario, "120.0.2210.91", {});
         return std::optional<fs::path>();
       },
       false, "WebView2 Runtime 120.0.2210.91 sem o EmbeddedBrowserWebView.dll (a chave não diz a pasta)"},
      {"por usuário",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p, "86.0.616.0");
         r.registrar(Escopo::usuario, "86.0.616.0", p);
         return std::optional<fs::path>(dll_em(p, "86.0.616.0"));
       },
       true, ""},
      {"por máquina, na vista de 32 bits, antes do usuário",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p / "maquina", "121.0.2277.83");
         r.registrar(Escopo::maquina_32, "121.0.2277.83", p / "maquina");
         r.instalar(p / "usuario", "120.0.2210.91");
         r.registrar(Escopo::usuario, "120.0.2210.91", p / "usuario");
         return std::optional<fs::path>(dll_em(p / "maquina", "121.0.2277.83"));
       },
       false, ""},
      {"por máquina, na vista nativa",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p, "121.0.2277.83");
         r.registrar(Escopo::maquina, "121.0.2277.83", p);
         return std::optional<fs::path>(dll_em(p, "121.0.2277.83"));
       },
       false, ""},
      {"a máquina removida não esconde o do usuário",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.registrar(Escopo::maquina_32, "0.0.0.0", p / "maquina");
         r.instalar(p / "usuario", "120.0.2210.91");
         r.registrar(Escopo::usuario, "120.0.2210.91", p / "usuario");
         return std::optional<fs::path>(dll_em(p / "usuario", "120.0.2210.91"));
       },
       true, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::RuntimeFalso runtime;
    apoio::PastaTemporaria pasta;
    const auto esperado = c.montar(runtime, pasta.caminho());
    runtime.usar();
    const wv::BuscaRuntime b = wv::procurar_runtime();
    if (esperado) {
      ASSERT_TRUE(b.achado) << b.motivo;
      EXPECT_EQ(b.achado->biblioteca, *esperado);
      EXPECT_EQ(b.achado->biblioteca.parent_path().parent_path().parent_path().filename().string(), b.achado->versao);
      EXPECT_EQ(b.achado->por_usuario, c.por_usuario);
      EXPECT_EQ(b.motivo, "");
    } else {
      EXPECT_FALSE(b.achado);
      std::string motivo = c.motivo;
      if (auto i = motivo.find("{pasta}"); i != std::string::npos) motivo.replace(i, 7, pasta.caminho().string());
      EXPECT_EQ(b.motivo, motivo);
    }
  }
}

// A plain window of the test's own, for the controller's parent.
struct JanelaDoTeste {
  HWND h = nullptr;
  JanelaDoTeste() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VantiroTesteWebview";
    ::RegisterClassW(&wc);  // a second registration of the same class fails harmlessly
    h = ::CreateWindowExW(0, wc.lpszClassName, L"teste", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                          wc.hInstance, nullptr);
  }
  ~JanelaDoTeste() {
    if (h) ::DestroyWindow(h);
  }
};

// Runs this thread's message loop until a quit message; false when a minute went by without one
// (the stand-in never answered).
void CALLBACK desistir(HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(1); }

bool rodar_laco() {
  const UINT_PTR guarda = ::SetTimer(nullptr, 0, 60000, desistir);
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) ::DispatchMessageW(&m);
  ::KillTimer(nullptr, guarda);
  return m.wParam == 0;
}

TEST(WebviewRuntime, AmbienteControleEPaginaPeloProprioRuntime) {
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  runtime.usar();
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "<html></html>", "text/html"}; });
  JanelaDoTeste janela;
  ASSERT_NE(janela.h, nullptr);
  apoio::PastaTemporaria perfil;

  auto carregador = wv::carregador_proprio();
  ASSERT_TRUE(carregador);
  wv::Resultado erro_ambiente = 1, erro_controle = 1, navegou = 1, avisou = 1;
  std::vector<wv::FimDaNavegacao> fins;
  wv::Cor lida{9, 9, 9, 9};
  const std::string url = painel.base() + "/?janela=1";
  const wv::Resultado r = carregador->criar_ambiente(perfil.caminho(), [&](wv::Resultado e, wv::Ambiente* a) {
    erro_ambiente = e;
    if (!a) {
      ::PostQuitMessage(2);
      return 0;
    }
    a->criar_controlador(reinterpret_cast<plataforma::Janela>(janela.h), [&](wv::Resultado e2, wv::Controlador* c) {
      erro_controle = e2;
      if (!c) {
        ::PostQuitMessage(3);
        return 0;
      }
      c->adicionar_referencia();
      c->definir_limites(plataforma::Retangulo{1, 2, 301, 202});
      wv::Pagina* p = nullptr;
      c->pagina(p);
      if (!p) {
        ::PostQuitMessage(4);
        return 0;
      }
      // The page's end comes later, through the loop: then the controller is closed.
      avisou = p->ao_completar_navegacao([&fins, c](const wv::FimDaNavegacao& f) {
        fins.push_back(f);
        c->fechar();
        ::PostQuitMessage(0);
        return 0;
      });
      navegou = p->navegar(url);
      wv::Controlador2* c2 = nullptr;
      if (c->pedir_controlador2(c2) == 0 && c2) {
        c2->definir_fundo(wv::Cor{0, 0, 0, 0});
        c2->ler_fundo(lida);
      }
      c->mover_foco();
      return 0;
    });
    return 0;
  });
  ASSERT_EQ(r, 0);
  // Nothing was called back inside the request: the answers come through the message loop.
  EXPECT_EQ(erro_ambiente, 1);
  ASSERT_TRUE(rodar_laco()) << runtime.linhas();
  EXPECT_EQ(erro_ambiente, 0);
  EXPECT_EQ(erro_controle, 0);
  EXPECT_EQ(avisou, 0);
  EXPECT_EQ(navegou, 0);
  ASSERT_EQ(fins.size(), 1u);
  EXPECT_TRUE(fins[0].sucesso);
  EXPECT_EQ(fins[0].status, 0);
  EXPECT_EQ(lida.a + lida.r + lida.g + lida.b, 0);
  ASSERT_TRUE(painel.esperar_pedidos(1, std::chrono::seconds(30)));
  EXPECT_EQ(painel.pedidos()[0].alvo, "/?janela=1");
  EXPECT_EQ(runtime.linhas(),
            "criar juntar=1 tipo=0 opcoes=nao pasta=" + perfil.caminho().string() +
                "\n"
                "fundo do processo=\n"
                "ambiente qi=0 mesmo\n"
                "controle pedido janela=VantiroTesteWebview\n"
                "ambiente invoke=0\n"
                "controle qi=0 mesmo\n"
                "controle addref\n"
                "limites 1 2 301 202\n"
                "pagina pedida\n"
                "aviso qi=0 mesmo\n"
                "navegar " + url + "\n"
                "controle qi controller2\n"
                "fundo 0 0 0 0\n"
                "foco 0\n"
                "controle invoke=0\n"
                "pagina HTTP/1.1 200 OK\n"
                "fechar\n"
                "navegacao sucesso=1 status=0 invoke=0\n");
}

// A navigation that does not load reaches its handler as a failure with the runtime's web error
// status: the status read from the arguments, not only the flag.
TEST(WebviewRuntime, NavegacaoQueNaoCarregaChegaComOStatus) {
  struct Caso {
    const char* nome;
    std::string modo;
    bool fechado;  // the address is a port where nothing listens
    int status;
  };
  const std::vector<Caso> casos = {
      {"conexão recusada", "", true, 12},
      {"a carga falha", "nao-carrega", false, 7},
  };
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "<html></html>", "text/html"}; });
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    apoio::RuntimeFalso runtime;
    runtime.instalar_por_usuario();
    runtime.usar(k.modo);
    JanelaDoTeste janela;
    ASSERT_NE(janela.h, nullptr);
    apoio::PastaTemporaria perfil;
    const std::string url =
        k.fechado ? "http://127.0.0.1:" + std::to_string(apoio::porta_fechada()) + "/" : painel.base() + "/";
    std::vector<wv::FimDaNavegacao> fins;
    const wv::Resultado r = wv::carregador_proprio()->criar_ambiente(perfil.caminho(), [&](wv::Resultado, wv::Ambiente* a) {
      if (!a) return ::PostQuitMessage(2), 0;
      a->criar_controlador(reinterpret_cast<plataforma::Janela>(janela.h), [&](wv::Resultado, wv::Controlador* c) {
        wv::Pagina* p = nullptr;
        if (!c || c->pagina(p) < 0 || !p) return ::PostQuitMessage(3), 0;
        p->ao_completar_navegacao([&fins](const wv::FimDaNavegacao& f) {
          fins.push_back(f);
          ::PostQuitMessage(0);
          return 0;
        });
        p->navegar(url);
        return 0;
      });
      return 0;
    });
    ASSERT_EQ(r, 0);
    ASSERT_TRUE(rodar_laco()) << runtime.linhas();
    ASSERT_EQ(fins.size(), 1u) << runtime.linhas();
    EXPECT_FALSE(fins[0].sucesso);
    EXPECT_EQ(fins[0].status, k.status);
  }
}

TEST(WebviewRuntime, CadaFalhaDoRuntimeEUmResultadoNegativo) {
  const fs::path sem_entrada = WEBVIEW2_SEM_ENTRADA;
  struct Caso {
    const char* nome;
    std::function<void(apoio::RuntimeFalso&, const fs::path&)> montar;
    std::string modo;
    wv::Resultado esperado;  // 0: any failure
  };
  const std::vector<Caso> casos = {
      {"nenhum runtime", [](apoio::RuntimeFalso&, const fs::path&) {}, "",
       static_cast<wv::Resultado>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))},
      {"biblioteca sem a entrada",
       [&](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p, "120.0.2210.91", sem_entrada);
         r.registrar(Escopo::usuario, "120.0.2210.91", p);
       },
       "", static_cast<wv::Resultado>(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND))},
      {"arquivo que não é biblioteca",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         fs::create_directories(p);
         const fs::path texto = p / "texto.txt";
         std::ofstream(texto, std::ios::binary) << "nada";
         r.instalar(p, "120.0.2210.91", texto);
         r.registrar(Escopo::usuario, "120.0.2210.91", p);
       },
       "", 0},
      {"a entrada recusa",
       [](apoio::RuntimeFalso& r, const fs::path& p) {
         r.instalar(p, "120.0.2210.91");
         r.registrar(Escopo::usuario, "120.0.2210.91", p);
       },
       "recusar", static_cast<wv::Resultado>(E_FAIL)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::RuntimeFalso runtime;
    apoio::PastaTemporaria pasta, perfil;
    c.montar(runtime, pasta.caminho() / "Application");
    runtime.usar(c.modo);
    bool chamado = false;
    const wv::Resultado r = wv::carregador_proprio()->criar_ambiente(perfil.caminho(), [&](wv::Resultado, wv::Ambiente*) {
      chamado = true;
      return 0;
    });
    EXPECT_LT(r, 0);
    if (c.esperado != 0) { EXPECT_EQ(r, c.esperado); }
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
    EXPECT_FALSE(chamado);
  }
}

}  // namespace webview_runtime_teste
#endif
