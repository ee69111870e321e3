// The Windows integration on a real desktop (Windows, or Wine): a window of the program's own
// class is found by its title, pinned, faded, made click-through, placed inside the work area and
// closed by its close request.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "apoio/processo.hpp"
#include "nucleo/json.hpp"
#include "programa/janelas/janela_win.hpp"

namespace janela_win_windows_teste {

namespace jw = programa::janela_win;
using json = nlohmann::ordered_json;

std::atomic<int> fechamentos_pedidos{0};

LRESULT CALLBACK procedimento_de_teste(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CLOSE) ++fechamentos_pedidos;
  return ::DefWindowProcW(h, msg, w, l);
}

struct JanelaDeVerdade {
  HWND h = nullptr;
  JanelaDeVerdade(const wchar_t* classe, const wchar_t* titulo) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedimento_de_teste;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = classe;
    ::RegisterClassW(&wc);  // a second registration of the same class fails harmlessly
    h = ::CreateWindowExW(0, classe, titulo, WS_OVERLAPPEDWINDOW, 50, 50, 500, 400, nullptr, nullptr,
                          wc.hInstance, nullptr);
    if (h) ::ShowWindow(h, SW_SHOWNOACTIVATE);
  }
  ~JanelaDeVerdade() {
    if (h && ::IsWindow(h)) ::DestroyWindow(h);
  }
  void bombear() {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
  }
};

TEST(JanelaWinWindows, JanelaDoPainelDeVerdade) {
  apoio::VezDasJanelas vez;  // a window of the panel's class, which other tests look for
  JanelaDeVerdade j(L"VantiroPainel", L"(3) Vantiro");
  ASSERT_NE(j.h, nullptr);
  j.bombear();
  // Wine with no display has no desktop to walk (xvfb-run gives it one); Windows always has one.
  if (plataforma::janelas_do_sistema().listar().empty()) GTEST_SKIP() << "sem área de trabalho para percorrer";
  jw::JanelaWin& w = jw::do_sistema();
  ASSERT_TRUE(w.e_windows());
  const auto achadas = w._enum_janelas("painel");
  const auto nossa = std::find_if(achadas.begin(), achadas.end(),
                                  [&](const jw::JanelaAchada& a) { return a.alca == reinterpret_cast<plataforma::AlcaJanela>(j.h); });
  ASSERT_NE(nossa, achadas.end());
  EXPECT_EQ(nossa->titulo, "(3) Vantiro");
  EXPECT_EQ(w.janela_existe("painel"), std::optional<bool>(true));
  EXPECT_TRUE(w._enum_janelas("chat").empty() ||
              std::none_of(w._enum_janelas("chat").begin(), w._enum_janelas("chat").end(),
                           [&](const jw::JanelaAchada& a) { return a.alca == reinterpret_cast<plataforma::AlcaJanela>(j.h); }));

  EXPECT_EQ(w.fixar_painel(true), (jw::ResultadoJanela{true, ""}));
  EXPECT_TRUE(::GetWindowLongPtrW(j.h, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(w.painel_esta_fixo(), std::optional<bool>(true));
  EXPECT_EQ(w.fixar_painel(false), (jw::ResultadoJanela{true, ""}));
  EXPECT_FALSE(::GetWindowLongPtrW(j.h, GWL_EXSTYLE) & WS_EX_TOPMOST);

  EXPECT_EQ(w.definir_opacidade(json(50), "painel"), (jw::ResultadoJanela{true, ""}));
  BYTE alfa = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(j.h, nullptr, &alfa, &flags));
  EXPECT_EQ(alfa, 128);
  EXPECT_TRUE(flags & LWA_ALPHA);

  EXPECT_EQ(w.atravessar(true, "painel"), (jw::ResultadoJanela{true, ""}));
  EXPECT_TRUE(::GetWindowLongPtrW(j.h, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  EXPECT_EQ(w.atravessar(false, "painel"), (jw::ResultadoJanela{true, ""}));
  const LONG_PTR ex = ::GetWindowLongPtrW(j.h, GWL_EXSTYLE);
  EXPECT_FALSE(ex & WS_EX_TRANSPARENT);
  EXPECT_TRUE(ex & WS_EX_LAYERED);

  RECT area{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(w.posicionar(json(area.left - 500), json(area.top - 500), json(300), json(280), "painel"),
            (jw::ResultadoJanela{true, ""}));
  RECT r{};
  ASSERT_TRUE(::GetWindowRect(j.h, &r));
  EXPECT_EQ(r.left, area.left);
  EXPECT_EQ(r.top, area.top);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 280);

  fechamentos_pedidos = 0;
  EXPECT_EQ(w.fechar_janela("painel"), (jw::ResultadoJanela{true, ""}));
  j.bombear();
  EXPECT_GE(fechamentos_pedidos.load(), 1);
  EXPECT_FALSE(::IsWindow(j.h));
}

}  // namespace janela_win_windows_teste
#endif
