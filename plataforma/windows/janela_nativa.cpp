// The own windows on Win32. Functions that older Windows versions lack (DPI awareness context,
// system DPI, application identity, build number) and the COM and compositor libraries are bound
// at run time, so their absence only skips a step.
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <vector>

#include "plataforma/janela_nativa.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/sondas_pc.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace janela_win {

template <class F>
F funcao_de(const wchar_t* biblioteca, const char* nome) {
  HMODULE m = ::GetModuleHandleW(biblioteca);
  // From the system folder only: a file of that name beside the program must not be loaded.
  if (!m) m = ::LoadLibraryExW(biblioteca, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, nome))) : nullptr;
}

// The one window class of a window process; its procedure is reached through this.
ProcJanela& procedimento_da_classe() {
  static ProcJanela p;
  return p;
}

LRESULT CALLBACK trampolim(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  try {
    auto& p = procedimento_da_classe();
    if (p) return static_cast<LRESULT>(p(reinterpret_cast<Janela>(h), m, wp, lp));
  } catch (...) {
  }
  return ::DefWindowProcW(h, m, wp, lp);
}

Retangulo de_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

HWND hwnd(Janela j) { return reinterpret_cast<HWND>(j); }

class JanelasWin final : public JanelasNativas {
 public:
  bool iniciar_com() override {
    using CoInit = HRESULT(WINAPI*)(LPVOID, DWORD);
    auto f = funcao_de<CoInit>(L"ole32.dll", "CoInitializeEx");
    if (!f) return false;
    f(nullptr, COINIT_APARTMENTTHREADED);
    return true;
  }
  void ciente_de_dpi() override {
    using Ctx = BOOL(WINAPI*)(HANDLE);
    if (auto f = funcao_de<Ctx>(L"user32.dll", "SetProcessDpiAwarenessContext"))
      f(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
  }
  void definir_app_id(const std::string& id) override {
    using App = HRESULT(WINAPI*)(PCWSTR);
    if (auto f = funcao_de<App>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID"))
      f(win::largo(id).c_str());
  }
  void definir_variavel(const std::string& nome, const std::string& valor) override {
    ::_putenv((nome + "=" + valor).c_str());
    ::SetEnvironmentVariableW(win::largo(nome).c_str(), win::largo(valor).c_str());
  }
  int versao_do_sistema() override {
    // RtlGetVersion tells the real build, whatever the program's manifest says.
    struct Versao {
      ULONG tamanho, maior, menor, build, plataforma;
      WCHAR servico[128];
    } v{};
    v.tamanho = sizeof v;
    using Rtl = LONG(WINAPI*)(Versao*);
    auto f = funcao_de<Rtl>(L"ntdll.dll", "RtlGetVersion");
    if (!f || f(&v) != 0) return 0;
    return static_cast<int>(v.build);
  }
  bool carregar_compositor() override {
    dwm_ = funcao_de<Dwm>(L"dwmapi.dll", "DwmSetWindowAttribute");
    return dwm_ != nullptr;
  }
  std::optional<int> dpi_do_sistema() override {
    using Dpi = UINT(WINAPI*)();
    auto f = funcao_de<Dpi>(L"user32.dll", "GetDpiForSystem");
    if (!f) return std::nullopt;
    UINT d = f();
    if (d == 0) return std::nullopt;
    return static_cast<int>(d);
  }
  Retangulo area_de_trabalho() override {
    RECT r{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return de_rect(r);
  }
  std::optional<Retangulo> area_do_monitor_proximo(const Retangulo& a) override {
    RECT r{a.esquerda, a.topo, a.direita, a.baixo};
    HMONITOR m = ::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    if (!m) return std::nullopt;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!::GetMonitorInfoW(m, &mi)) return std::nullopt;
    return de_rect(mi.rcWork);
  }
  bool registrar_classe(const ClasseJanela& c) override {
    procedimento_da_classe() = c.procedimento;
    classe_ = win::largo(c.nome);
    HINSTANCE inst = ::GetModuleHandleW(nullptr);
    HICON grande = nullptr, pequeno = nullptr;
    if (!c.icone.empty()) {
      grande = static_cast<HICON>(::LoadImageW(nullptr, c.icone.wstring().c_str(), IMAGE_ICON, 48, 48, LR_LOADFROMFILE));
      pequeno = static_cast<HICON>(::LoadImageW(nullptr, c.icone.wstring().c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    }
    WNDCLASSEXW w{};
    w.cbSize = sizeof w;
    w.style = CS_HREDRAW | CS_VREDRAW;
    w.lpfnWndProc = trampolim;
    w.hInstance = inst;
    w.hIcon = grande;
    w.hIconSm = pequeno;
    w.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    w.hbrBackground = c.pincel ? ::CreateSolidBrush(static_cast<COLORREF>(*c.pincel)) : nullptr;
    w.lpszClassName = classe_.c_str();
    return ::RegisterClassExW(&w) != 0;
  }
  Janela criar_janela(const CriacaoJanela& c) override {
    const std::wstring classe = win::largo(c.classe), titulo = win::largo(c.titulo);
    HWND h = ::CreateWindowExW(c.estilo_ex, classe.c_str(), titulo.c_str(), c.estilo, c.x, c.y, c.largura, c.altura,
                               nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    return reinterpret_cast<Janela>(h);
  }
  void destruir(Janela j) override { ::DestroyWindow(hwnd(j)); }
  void mostrar(Janela j, bool ativar) override {
    ::ShowWindow(hwnd(j), ativar ? SW_SHOW : SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd(j));
    if (ativar) ::SetForegroundWindow(hwnd(j));
  }
  void iniciar_timer(Janela j, unsigned id, unsigned ms) override { ::SetTimer(hwnd(j), id, ms, nullptr); }
  void postar_fechar(Janela j) override { ::PostMessageW(hwnd(j), WM_CLOSE, 0, 0); }
  void encerrar_laco(int codigo) override { ::PostQuitMessage(codigo); }
  std::optional<int> laco_de_mensagens() override {
    MSG m{};
    for (;;) {
      const BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
      if (r == 0) return static_cast<int>(m.wParam);
      if (r == -1) return std::nullopt;
      ::TranslateMessage(&m);
      ::DispatchMessageW(&m);
    }
  }
  std::intptr_t padrao(Janela j, unsigned m, std::uintptr_t wp, std::intptr_t lp) override {
    return ::DefWindowProcW(hwnd(j), m, wp, lp);
  }
  void tamanho_minimo(std::intptr_t lp, int x, int y) override {
    auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
    if (!mm) return;
    mm->ptMinTrackSize.x = x;
    mm->ptMinTrackSize.y = y;
  }
  Retangulo retangulo_cliente(Janela j) override {
    RECT r{};
    ::GetClientRect(hwnd(j), &r);
    return de_rect(r);
  }
  Retangulo retangulo_janela(Janela j) override {
    RECT r{};
    ::GetWindowRect(hwnd(j), &r);
    return de_rect(r);
  }
  bool botao_esquerdo_apertado() override { return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }
  Ponto cursor() override {
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
  }
  std::optional<bool> cursor_visivel() override {
    CURSORINFO ci{};
    ci.cbSize = sizeof ci;
    if (!::GetCursorInfo(&ci)) return std::nullopt;
    return (ci.flags & CURSOR_SHOWING) != 0;
  }
  Janela janela_da_frente() override { return reinterpret_cast<Janela>(::GetForegroundWindow()); }
  void mover(Janela j, int x, int y) override {
    ::SetWindowPos(hwnd(j), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void redimensionar(Janela j, int w, int h) override {
    ::SetWindowPos(hwnd(j), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  std::intptr_t estilo_ex(Janela j) override { return ::GetWindowLongPtrW(hwnd(j), GWL_EXSTYLE); }
  void definir_estilo_ex(Janela j, std::intptr_t e) override { ::SetWindowLongPtrW(hwnd(j), GWL_EXSTYLE, e); }
  void camada_opaca(Janela j) override { ::SetLayeredWindowAttributes(hwnd(j), 0, 255, LWA_ALPHA); }
  void atributo_compositor(Janela j, unsigned atributo, std::int32_t valor) override {
    if (dwm_) dwm_(hwnd(j), atributo, &valor, sizeof valor);
  }

 private:
  using Dwm = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  Dwm dwm_ = nullptr;
  std::wstring classe_;
};

}  // namespace janela_win

std::unique_ptr<JanelasNativas> janelas_nativas() { return std::make_unique<janela_win::JanelasWin>(); }

namespace {

// The top-level windows of the class whose process runs this very executable file: another
// install's windows (or a program that borrowed the class name) are not this copy's to close or raise.
std::vector<HWND> janelas_desta_instalacao(const std::string& classe, int maximo) {
  const std::wstring c = win::largo(classe);
  const std::wstring eu = executavel_atual().wstring();
  std::vector<HWND> r;
  HWND anterior = nullptr;
  // Each window of the class is looked at once; the walk itself is bounded.
  for (int i = 0; i < 4 * maximo && static_cast<int>(r.size()) < maximo; ++i) {
    HWND h = ::FindWindowExW(nullptr, anterior, c.c_str(), nullptr);
    if (!h) break;
    anterior = h;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    const std::wstring exe = win::largo(caminho_do_processo(pid));
    if (!exe.empty() && ::CompareStringOrdinal(exe.c_str(), -1, eu.c_str(), -1, TRUE) == CSTR_EQUAL) r.push_back(h);
  }
  return r;
}

}  // namespace

int fechar_janelas_da_classe(const std::string& classe, int maximo) {
  int n = 0;
  for (HWND h : janelas_desta_instalacao(classe, maximo))
    if (::PostMessageW(h, WM_CLOSE, 0, 0)) ++n;
  return n;
}

bool trazer_classe_para_frente(const std::string& classe) {
  const auto janelas = janelas_desta_instalacao(classe, 1);
  if (janelas.empty()) return false;
  HWND h = janelas.front();
  if (::IsIconic(h)) ::ShowWindow(h, SW_RESTORE);
  ::SetForegroundWindow(h);
  return true;
}

}  // namespace plataforma
