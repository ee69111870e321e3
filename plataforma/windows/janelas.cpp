// The desktop through user32: the walk of top-level windows, their title and class, the extended
// style word, SetWindowPos, the layered alpha, the work area, WM_CLOSE and the key state.
#include <winsock2.h>
#include <windows.h>

#include <new>

#include "plataforma/janelas.hpp"
#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

HWND como_hwnd(AlcaJanela h) { return reinterpret_cast<HWND>(h); }

// Gathers the handles; the questions about each come after the walk, so a window that closes in
// between only fails its own questions.
BOOL CALLBACK juntar_janela(HWND h, LPARAM p) {
  auto* lista = reinterpret_cast<std::vector<AlcaJanela>*>(p);
  try {
    lista->push_back(reinterpret_cast<AlcaJanela>(h));
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

class JanelasWin32 final : public Janelas {
 public:
  std::vector<AlcaJanela> listar() override {
    std::vector<AlcaJanela> lista;
    lista.reserve(512);
    // The walk's own answer is not looked at: a callback that stopped early still gave its list.
    ::EnumWindows(juntar_janela, reinterpret_cast<LPARAM>(&lista));
    return lista;
  }
  bool visivel(AlcaJanela h) override { return ::IsWindowVisible(como_hwnd(h)) != FALSE; }
  int tamanho_titulo(AlcaJanela h) override { return ::GetWindowTextLengthW(como_hwnd(h)); }
  std::string titulo(AlcaJanela h, int tamanho) override {
    if (tamanho <= 0) return {};
    std::wstring buf(static_cast<std::size_t>(tamanho) + 1, L'\0');
    const int n = ::GetWindowTextW(como_hwnd(h), buf.data(), tamanho + 1);
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return win::estreito(buf);
  }
  std::string classe(AlcaJanela h) override {
    // A class name has at most 256 characters.
    wchar_t buf[257];
    const int n = ::GetClassNameW(como_hwnd(h), buf, 257);
    return n > 0 ? win::estreito(std::wstring_view(buf, static_cast<std::size_t>(n))) : std::string();
  }
  std::intptr_t estilo_estendido(AlcaJanela h) override {
    return static_cast<std::intptr_t>(::GetWindowLongPtrW(como_hwnd(h), GWL_EXSTYLE));
  }
  void definir_estilo_estendido(AlcaJanela h, std::intptr_t estilo) override {
    ::SetWindowLongPtrW(como_hwnd(h), GWL_EXSTYLE, static_cast<LONG_PTR>(estilo));
  }
  bool definir_posicao(AlcaJanela h, std::intptr_t depois_de, int x, int y, int larg, int alt,
                       unsigned flags) override {
    return ::SetWindowPos(como_hwnd(h), reinterpret_cast<HWND>(depois_de), x, y, larg, alt, flags) != FALSE;
  }
  bool definir_alfa(AlcaJanela h, std::uint32_t chave_cor, std::uint8_t alfa, std::uint32_t flags) override {
    return ::SetLayeredWindowAttributes(como_hwnd(h), chave_cor, alfa, flags) != FALSE;
  }
  std::optional<AreaTela> area_de_trabalho() override {
    RECT r{};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return std::nullopt;
    return AreaTela{r.left, r.top, r.right, r.bottom};
  }
  bool maximizada(AlcaJanela h) override { return ::IsZoomed(como_hwnd(h)) != FALSE; }
  void restaurar(AlcaJanela h) override { ::ShowWindow(como_hwnd(h), SW_RESTORE); }
  bool pedir_fechar(AlcaJanela h) override { return ::PostMessageW(como_hwnd(h), WM_CLOSE, 0, 0) != FALSE; }
  bool tecla_abaixada(int tecla_virtual) override { return (::GetAsyncKeyState(tecla_virtual) & 0x8000) != 0; }
  std::optional<unsigned> dpi(AlcaJanela h) override {
    // Windows 10 1607 and later; looked up, so that an older user32 still starts the program.
    using Fn = UINT(WINAPI*)(HWND);
    static const Fn f = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (!f) return std::nullopt;
    const UINT d = f(como_hwnd(h));
    if (d == 0) return std::nullopt;
    return d;
  }
};

}  // namespace

bool e_windows() { return true; }

Janelas& janelas_do_sistema() {
  static JanelasWin32 j;
  return j;
}

}  // namespace plataforma
