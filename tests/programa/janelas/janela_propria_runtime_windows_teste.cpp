// The own windows of the real program through its own web view loader, on Windows (and Wine): a
// copy of the program with no loader library beside it, a stand-in runtime installed and
// registered as the runtime's installer does (tests/apoio/webview2_falso.hpp). The window process
// makes the environment, the controller and the page, loads the panel's address for real, and
// its window's slots reach the controller.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio/webview2_falso.hpp"
#include "programa/janela_propria_windows.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "programa/janelas/hospede_web.hpp"
#include "programa/janelas/janela_painel.hpp"

namespace janela_propria_runtime_teste {

namespace fs = std::filesystem;
namespace jp = programa::janela_painel;

std::string titulo(HWND h) {
  wchar_t t[256] = L"";
  const int n = ::GetWindowTextW(h, t, 256);
  return nucleo::texto_do_caminho(fs::path(std::wstring(t, n)));
}

std::string limites_do_cliente(HWND h) {
  RECT r{};
  ::GetClientRect(h, &r);
  return "limites 0 0 " + std::to_string(r.right) + " " + std::to_string(r.bottom);
}

TEST(JanelaPropriaRuntime, PainelPeloRuntimeDoComputador) {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "<html>painel</html>", "text/html"}; });
  teste::ProgramaCopiado p;
  const std::string url = painel.base() + "/";
  apoio::Processo::Opcoes o = apoio::opcoes_vantiro(p.dados.caminho(), {"--janela", url, "--dados", p.dados.caminho().string()});
  runtime.preparar(o);
  apoio::Processo janela(p.exe.string(), o);

  ASSERT_TRUE(runtime.esperar("navegacao sucesso=1 status=0 invoke=0\n")) << runtime.linhas();
  ASSERT_TRUE(painel.esperar_pedidos(1, std::chrono::seconds(30)));
  EXPECT_EQ(painel.pedidos()[0].alvo, "/");
  const HWND h = teste::janela_do_processo(L"VantiroPainel", janela.pid());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(titulo(h), "Vantiro");
  EXPECT_TRUE(::IsWindowVisible(h));
  // The creation chain, in its order: the profile folder in the data folder, the handlers asked for
  // their own interfaces, the controller inside the panel's window, fitted to it, then the page:
  // its end asked for before its address, and loaded from the message loop once Navigate returned.
  const std::string criacao =
      "criar juntar=1 tipo=0 opcoes=nao pasta=" + (p.dados.caminho() / "webview2").string() +
      "\n"
      "fundo do processo=\n"
      "ambiente qi=0 mesmo\n"
      "controle pedido janela=VantiroPainel\n"
      "ambiente invoke=0\n"
      "controle qi=0 mesmo\n"
      "controle addref\n";
  const std::string linhas = runtime.linhas();
  ASSERT_EQ(linhas.substr(0, criacao.size()), criacao) << linhas;
  EXPECT_NE(linhas.find("\nlimites 0 0 ", criacao.size() - 1), std::string::npos) << linhas;
  EXPECT_NE(linhas.find("\npagina pedida\naviso qi=0 mesmo\nnavegar " + url +
                        "\ncontrole invoke=0\npagina HTTP/1.1 200 OK\nnavegacao sucesso=1 status=0 invoke=0\n"),
            std::string::npos)
      << linhas;

  // The window's slots: a new size reaches the controller's bounds, the focus goes to the page,
  // and the close request ends the process with 0 after closing the controller.
  ASSERT_TRUE(::SetWindowPos(h, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(runtime.esperar(limites_do_cliente(h) + "\n")) << runtime.linhas();
  ::SendMessageW(h, WM_SETFOCUS, 0, 0);
  EXPECT_TRUE(runtime.esperar("foco 0\n")) << runtime.linhas();
  ASSERT_TRUE(::PostMessageW(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(janela.esperar(std::chrono::seconds(60)), std::optional<int>(0));
  EXPECT_TRUE(runtime.esperar("fechar\n")) << runtime.linhas();
  EXPECT_EQ(runtime.linhas().find("slot "), std::string::npos) << "a method the windows never call was called";
}

TEST(JanelaPropriaRuntime, VidroPeloRuntimeComFundoTransparente) {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  pares::ServidorHttp painel([](const pares::Pedido& pedido) {
    if (pedido.alvo.rfind("/api/modulos/flutuante/config", 0) == 0) return pares::Resposta{200, "{}", "application/json"};
    return pares::Resposta{200, "<html>chat</html>", "text/html"};
  });
  teste::ProgramaCopiado p;
  const std::string url = painel.base() + "/flutuante?vidro=1";
  apoio::Processo::Opcoes o = apoio::opcoes_vantiro(
      p.dados.caminho(), {"--janela-vidro", url, "--dados", p.dados.caminho().string(), "--geo", "60,80,400,700",
                          "--idioma", "en"});
  runtime.preparar(o);
  apoio::Processo janela(p.exe.string(), o);

  ASSERT_TRUE(runtime.esperar("navegacao sucesso=1 status=0 invoke=0\n")) << runtime.linhas();
  const HWND h = teste::janela_do_processo(L"VantiroFlutuante", janela.pid());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(titulo(h), "Floating chat");
  const std::string linhas = runtime.linhas();
  // The whole process starts transparent, then the controller's own background is made so.
  EXPECT_NE(linhas.find("pasta=" + (p.dados.caminho() / "webview2-flutuante").string() + "\nfundo do processo=00000000\n"),
            std::string::npos)
      << linhas;
  EXPECT_NE(linhas.find("controle addref\ncontrole qi controller2\nfundo 0 0 0 0\nlimites 0 0 "), std::string::npos)
      << linhas;
  const fs::path log = p.dados.caminho() / "_log-vidro.txt";
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (apoio::ler_texto(log).find("fundo da página") == std::string::npos && std::chrono::steady_clock::now() < prazo)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(apoio::ler_texto(log).find("fundo da página: QI=0 put=0 agora A=0 R=0 G=0 B=0"), std::string::npos)
      << apoio::ler_texto(log);
  ASSERT_TRUE(::PostMessageW(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(janela.esperar(std::chrono::seconds(60)), std::optional<int>(0));
  EXPECT_TRUE(runtime.esperar("fechar\n")) << runtime.linhas();
}

// The mouse as the streamer uses it, injected as the hardware's: a press on the top bar drags the
// window with the cursor, a press on the corner resizes it, and nothing moves once the settings
// lock the window.
INPUT mouse(DWORD flags) {
  INPUT e{};
  e.type = INPUT_MOUSE;
  e.mi.dwFlags = flags;
  return e;
}

RECT retangulo(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return r;
}

std::string texto(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// Until `feito` holds (a long deadline only bounds a broken test).
template <class F>
bool ate(F feito) {
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!feito()) {
    if (std::chrono::steady_clock::now() > prazo) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct PainelDoVidro {
  std::atomic<bool> travado{false};
  std::atomic<int> pedidos{0};  // the window's settings polls, each read and acted on in its own loop
  pares::ServidorHttp servidor{[this](const pares::Pedido& pedido) {
    if (pedido.alvo.rfind("/api/modulos/flutuante/config", 0) == 0) {
      const bool t = travado;
      ++pedidos;
      return pares::Resposta{200, t ? "{\"cfg\":{\"travado\":true}}" : "{}", "application/json"};
    }
    return pares::Resposta{200, "<html>chat</html>", "text/html"};
  }};
  // Two more polls (a second apart, on a thread of their own: the first has been answered and
  // applied), then a message the window's own loop answers: that loop, which reads the pointer
  // every 15 ms, has gone round since.
  HWND janela = nullptr;
  bool duas_voltas() {
    const int n = pedidos + 2;
    if (!ate([&] { return pedidos >= n; })) return false;
    DWORD_PTR r = 0;
    return !janela || ::SendMessageTimeoutW(janela, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &r) != 0;
  }
};

// Press at `de`, let the window see the press where it began, take the cursor to `para`.
void apertar_e_levar(PainelDoVidro& painel, POINT de, POINT para) {
  ASSERT_TRUE(::SetCursorPos(de.x, de.y));
  INPUT baixo = mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_EQ(::SendInput(1, &baixo, sizeof(INPUT)), 1u);
  ASSERT_TRUE(painel.duas_voltas());
  ASSERT_TRUE(::SetCursorPos(para.x, para.y));
}

void soltar(PainelDoVidro& painel) {
  INPUT cima = mouse(MOUSEEVENTF_LEFTUP);
  ASSERT_EQ(::SendInput(1, &cima, sizeof(INPUT)), 1u);
  ASSERT_TRUE(painel.duas_voltas());
}

// The glass window at 60,80 400x500 through the stand-in runtime; `h` stays null when its page never
// showed.
struct VidroAberto {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  PainelDoVidro painel;
  teste::ProgramaCopiado p;
  std::optional<apoio::Processo> janela;
  HWND h = nullptr;
  VidroAberto() {
    runtime.instalar_por_usuario();
    apoio::Processo::Opcoes o = apoio::opcoes_vantiro(
        p.dados.caminho(), {"--janela-vidro", painel.servidor.base() + "/flutuante?vidro=1", "--dados",
                            p.dados.caminho().string(), "--geo", "60,80,400,500"});
    runtime.preparar(o);
    janela.emplace(p.exe.string(), o);
    if (!runtime.esperar("navegacao sucesso=1 status=0 invoke=0\n")) return;
    h = teste::janela_do_processo(L"VantiroFlutuante", janela->pid());
    painel.janela = h;
  }
  std::optional<int> fechar() {
    if (!::PostMessageW(h, WM_CLOSE, 0, 0)) return std::nullopt;
    return janela->esperar(std::chrono::seconds(60));
  }
};

TEST(JanelaPropriaRuntime, VidroArrastadoEAumentadoPeloMouse) {
  VidroAberto v;
  ASSERT_NE(v.h, nullptr) << v.runtime.linhas();
  const HWND h = v.h;
  PainelDoVidro& painel = v.painel;
  ASSERT_TRUE(painel.duas_voltas());
  const RECT r0 = retangulo(h);

  // The top bar, left of the buttons: the window goes with the cursor.
  apertar_e_levar(painel, {r0.left + 100, r0.top + 20}, {r0.left + 180, r0.top + 70});
  RECT movida = r0;
  ::OffsetRect(&movida, 80, 50);
  EXPECT_TRUE(ate([&] { RECT r = retangulo(h); return ::EqualRect(&r, &movida) != 0; }))
      << texto(retangulo(h)) << " em vez de " << texto(movida);
  soltar(painel);
  // The corner: the size goes with the cursor, the place stays.
  const RECT r1 = retangulo(h);
  apertar_e_levar(painel, {r1.right - 5, r1.bottom - 5}, {r1.right + 55, r1.bottom - 45});
  RECT maior = r1;
  maior.right += 60;
  maior.bottom -= 40;
  EXPECT_TRUE(ate([&] { RECT r = retangulo(h); return ::EqualRect(&r, &maior) != 0; }))
      << texto(retangulo(h)) << " em vez de " << texto(maior);
  soltar(painel);
  // The cursor let go: moving it drags nothing.
  const RECT r2 = retangulo(h);
  ASSERT_TRUE(::SetCursorPos(r2.left + 150, r2.top + 150));
  ASSERT_TRUE(painel.duas_voltas());
  RECT agora = retangulo(h);
  EXPECT_TRUE(::EqualRect(&agora, &r2)) << texto(agora) << " em vez de " << texto(r2);
  // Locked by the settings: a press on the bar moves nothing.
  painel.travado = true;
  ASSERT_TRUE(painel.duas_voltas());
  apertar_e_levar(painel, {r2.left + 100, r2.top + 20}, {r2.left + 200, r2.top + 120});
  ASSERT_TRUE(painel.duas_voltas());
  soltar(painel);
  agora = retangulo(h);
  EXPECT_TRUE(::EqualRect(&agora, &r2)) << texto(agora) << " em vez de " << texto(r2);

  EXPECT_EQ(v.fechar(), std::optional<int>(0));
}

// A game below the glass window that hides the cursor and has the focus: the glass window lets the
// mouse through (a click lands in the game), and takes it back once the cursor shows again.
struct JogoDeBaixo {
  static inline std::atomic<int> cliques{0};
  static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONDOWN) ++cliques;
    if (m == WM_SETCURSOR) {
      ::SetCursor(nullptr);
      return TRUE;
    }
    return ::DefWindowProcW(h, m, wp, lp);
  }
  std::atomic<HWND> janela{nullptr};
  std::atomic<DWORD> fio{0};
  std::thread t;
  JogoDeBaixo() {
    cliques = 0;
    std::promise<void> pronto;
    t = std::thread([&] {
      WNDCLASSW c{};
      c.lpfnWndProc = proc;
      c.hInstance = ::GetModuleHandleW(nullptr);
      c.lpszClassName = L"JogoDeBaixo";
      ::RegisterClassW(&c);
      janela = ::CreateWindowExW(0, L"JogoDeBaixo", L"jogo", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 760, nullptr, nullptr,
                                 c.hInstance, nullptr);
      fio = ::GetCurrentThreadId();
      pronto.set_value();
      MSG m;
      while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_APP) ::ShowCursor(m.wParam ? TRUE : FALSE);
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
      }
      ::DestroyWindow(janela);
    });
    pronto.get_future().wait();
  }
  void cursor(bool mostrar) { ::PostThreadMessageW(fio, WM_APP, mostrar, 0); }
  ~JogoDeBaixo() {
    ::PostThreadMessageW(fio, WM_QUIT, 0, 0);
    t.join();
  }
};

TEST(JanelaPropriaRuntime, VidroDeixaOCliquePassarParaOJogoQueEscondeOCursor) {
  VidroAberto v;
  ASSERT_NE(v.h, nullptr) << v.runtime.linhas();
  const HWND h = v.h;
  PainelDoVidro& painel = v.painel;
  const auto passando = [&] { return (::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0; };
  ASSERT_TRUE(painel.duas_voltas());
  EXPECT_FALSE(passando());

  JogoDeBaixo jogo;
  ASSERT_TRUE(::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  const RECT r = retangulo(h);
  ASSERT_TRUE(::SetCursorPos(r.left + 150, r.top + 200));
  INPUT clique[2] = {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)};
  // With the cursor showing, a click on the glass window is the glass window's: it comes to the front.
  ::SetForegroundWindow(jogo.janela);
  ASSERT_EQ(::SendInput(2, clique, sizeof(INPUT)), 2u);
  EXPECT_TRUE(ate([&] { return ::GetForegroundWindow() == h; }));
  EXPECT_EQ(JogoDeBaixo::cliques.load(), 0);
  ::SetForegroundWindow(jogo.janela);
  jogo.cursor(false);
  ASSERT_TRUE(ate(passando)) << "o vidro não deixou o mouse passar com o cursor escondido pelo jogo";
  ASSERT_EQ(::SendInput(2, clique, sizeof(INPUT)), 2u);
  EXPECT_TRUE(ate([] { return JogoDeBaixo::cliques > 0; })) << "o clique não chegou ao jogo embaixo do vidro";
  // The cursor back: the glass window takes the mouse again.
  jogo.cursor(true);
  EXPECT_TRUE(ate([&] { return !passando(); }));

  EXPECT_EQ(v.fechar(), std::optional<int>(0));
}

// The glass window whose address was taken and whose page then did not load ends as at any other
// failure of its web view, with the runtime's web error status as its reason for the program.
TEST(JanelaPropriaRuntime, VidroCujaPaginaNaoCarregaSaiCom4EOMotivo) {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "{}", "application/json"}; });
  teste::ProgramaCopiado p;
  apoio::Processo::Opcoes o = apoio::opcoes_vantiro(
      p.dados.caminho(),
      {"--janela-vidro", painel.base() + "/flutuante?vidro=1", "--dados", p.dados.caminho().string()});
  runtime.preparar(o, "nao-carrega");
  apoio::Processo janela(p.exe.string(), o);
  EXPECT_EQ(janela.esperar(std::chrono::seconds(60)), std::optional<int>(4)) << runtime.linhas();
  EXPECT_NE(runtime.linhas().find("navegacao sucesso=0 status=7 invoke=0\n"), std::string::npos) << runtime.linhas();
  EXPECT_EQ(programa::hospede_web::ler_situacao(p.dados.caminho(), janela.pid()).motivo,
            "a página do WebView2 não carregou (erro web 7: tempo esgotado)");
}

}  // namespace janela_propria_runtime_teste
#endif
