// The notification-area icon of Windows: Shell_NotifyIconW on a hidden window of the icon's own
// thread, its menu a popup menu, its notices balloons.
#include "plataforma/bandeja.hpp"

#include <shellapi.h>

#include <atomic>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

namespace {

constexpr UINT MSG_ICONE = WM_APP + 1;   // the shell's notices about the icon
constexpr UINT MSG_PARAR = WM_APP + 2;
constexpr UINT ID_ICONE = 1;

UINT msg_barra_criada() {
  static const UINT m = ::RegisterWindowMessageW(L"TaskbarCreated");
  return m;
}

// Copies a text into a fixed field of the shell's record, cut to fit.
template <std::size_t N>
void copiar_campo(wchar_t (&campo)[N], const std::string& texto) {
  std::wstring w = win::largo(texto);
  if (w.size() >= N) w.resize(N - 1);
  std::copy(w.begin(), w.end(), campo);
  campo[w.size()] = L'\0';
}

// The system's plain program icon (IDI_APPLICATION).
HICON icone_padrao() { return ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); }

HICON icone_de(const ImagemIcone& img) {
  if (img.largura <= 0 || img.altura <= 0 ||
      img.rgba.size() < static_cast<std::size_t>(img.largura) * img.altura * 4)
    return icone_padrao();
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof bi;
  bi.bV5Width = img.largura;
  bi.bV5Height = -img.altura;  // top-down, as the pixels are stored
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = ::GetDC(nullptr);
  HBITMAP cor = ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, dc);
  if (!cor || !bits) return icone_padrao();
  auto* px = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    px[i] = img.rgba[i + 2];
    px[i + 1] = img.rgba[i + 1];
    px[i + 2] = img.rgba[i];
    px[i + 3] = img.rgba[i + 3];
  }
  HBITMAP mascara = ::CreateBitmap(img.largura, img.altura, 1, 1, nullptr);
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmMask = mascara;
  ii.hbmColor = cor;
  HICON h = ::CreateIconIndirect(&ii);
  ::DeleteObject(cor);
  if (mascara) ::DeleteObject(mascara);
  return h ? h : icone_padrao();
}

class IconeWindows final : public Icone {
 public:
  IconeWindows(std::string nome, const ImagemIcone& imagem, std::string dica, std::vector<ItemMenu> menu)
      : nome_(std::move(nome)), imagem_(imagem), dica_(std::move(dica)), menu_(std::move(menu)) {}
  ~IconeWindows() override {
    if (hicon_) ::DestroyIcon(hicon_);
  }

  void rodar() override {
    registrar_classe();
    HWND h = ::CreateWindowExW(0, L"VantiroBandeja", win::largo(nome_).c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), this);
    if (!h) throw IconeRecusado("o Windows não criou a janela do ícone: " + win::mensagem_do_erro(::GetLastError()));
    if (!hicon_) hicon_ = icone_de(imagem_);
    {
      std::lock_guard l(m_);
      janela_ = h;
    }
    if (!mostrar(NIM_ADD)) {
      {
        std::lock_guard l(m_);
        janela_ = nullptr;
      }
      // Its end is no end of the loop: no quit message is left in this thread's queue, where it
      // would end the loop of the next try at once and leave that icon without its window.
      ::DestroyWindow(h);
      throw IconeRecusado("o Windows recusou o ícone da bandeja");
    }
    aceito();
    servindo_ = true;
    NOTIFYICONDATAW v = registro(h);
    v.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &v);
    if (parar_.load()) ::PostMessageW(h, MSG_PARAR, 0, 0);
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&m);
      ::DispatchMessageW(&m);
    }
  }

  void definir_dica(const std::string& texto) override {
    std::lock_guard l(m_);
    dica_ = texto;
    if (janela_ && !escondido_) {
      NOTIFYICONDATAW d = registro(janela_);
      d.uFlags = NIF_TIP | NIF_SHOWTIP;
      copiar_campo(d.szTip, dica_);
      ::Shell_NotifyIconW(NIM_MODIFY, &d);
    }
  }

  void avisar(const std::string& mensagem, const std::string& titulo) override {
    std::lock_guard l(m_);
    if (!janela_ || escondido_) return;
    NOTIFYICONDATAW d = registro(janela_);
    d.uFlags = NIF_INFO;
    copiar_campo(d.szInfo, mensagem);
    copiar_campo(d.szInfoTitle, titulo);
    d.dwInfoFlags = NIIF_INFO;
    ::Shell_NotifyIconW(NIM_MODIFY, &d);
  }

  void esconder() override {
    std::lock_guard l(m_);
    escondido_ = true;
    if (janela_) {
      NOTIFYICONDATAW d = registro(janela_);
      ::Shell_NotifyIconW(NIM_DELETE, &d);
    }
  }

  void parar() override {
    parar_ = true;
    std::lock_guard l(m_);
    if (janela_) ::PostMessageW(janela_, MSG_PARAR, 0, 0);
  }

  bool ligar_clique_direito(std::function<bool()> mostrar_cartao) override {
    std::lock_guard l(m_);
    clique_direito_ = std::move(mostrar_cartao);
    return true;
  }

 private:
  static void registrar_classe() {
    static const bool feito = [] {
      WNDCLASSW c{};
      c.lpfnWndProc = procedimento;
      c.hInstance = ::GetModuleHandleW(nullptr);
      c.lpszClassName = L"VantiroBandeja";
      return ::RegisterClassW(&c) != 0;
    }();
    (void)feito;
  }

  NOTIFYICONDATAW registro(HWND h) const {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = h;
    d.uID = ID_ICONE;
    return d;
  }

  bool mostrar(DWORD acao) {
    std::lock_guard l(m_);
    NOTIFYICONDATAW d = registro(janela_);
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    d.uCallbackMessage = MSG_ICONE;
    d.hIcon = hicon_;
    copiar_campo(d.szTip, dica_);
    return ::Shell_NotifyIconW(acao, &d) != FALSE;
  }

  void rodar_item(const ItemMenu& i) {
    if (!i.acao) return;
    try {
      i.acao();
    } catch (...) {
      // An item's failure never ends the icon.
    }
  }

  void abrir_menu(HWND h) {
    std::function<bool()> cartao;
    {
      std::lock_guard l(m_);
      cartao = clique_direito_;
    }
    try {
      if (cartao && cartao()) return;
    } catch (...) {
    }
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < menu_.size(); ++i) {
      const auto& item = menu_[i];
      if (item.separador) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      ::AppendMenuW(menu, MF_STRING, i + 1, win::largo(item.texto).c_str());
      if (item.padrao) ::SetMenuDefaultItem(menu, static_cast<UINT>(i + 1), FALSE);
    }
    POINT p{};
    ::GetCursorPos(&p);
    // Without this the menu stays open when the user clicks elsewhere.
    ::SetForegroundWindow(h);
    const UINT escolha = static_cast<UINT>(
        ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, p.x, p.y, h, nullptr));
    ::PostMessageW(h, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    if (escolha >= 1 && escolha <= menu_.size()) rodar_item(menu_[escolha - 1]);
  }

  void ativar() {
    for (const auto& i : menu_)
      if (i.padrao && !i.separador) return rodar_item(i);
  }

  static LRESULT CALLBACK procedimento(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
      ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* eu = reinterpret_cast<IconeWindows*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!eu) return ::DefWindowProcW(h, msg, w, l);
    if (msg == MSG_ICONE) {
      switch (LOWORD(l)) {
        case WM_CONTEXTMENU:
        case WM_RBUTTONUP:
          eu->abrir_menu(h);
          break;
        case WM_LBUTTONDBLCLK:
        case NIN_KEYSELECT:
          eu->ativar();
          break;
        default:
          break;
      }
      return 0;
    }
    if (msg == msg_barra_criada()) {
      // Explorer restarted: the icon has to be shown again.
      bool escondido;
      {
        std::lock_guard lk(eu->m_);
        escondido = eu->escondido_;
      }
      if (!escondido) eu->mostrar(NIM_ADD);
      return 0;
    }
    if (msg == MSG_PARAR) {
      ::DestroyWindow(h);
      return 0;
    }
    // `taskkill` without /F: the program ends as asked rather than going on without its icon.
    if (msg == WM_CLOSE && win::pedir_fim_pela_janela()) return 0;
    if (msg == WM_DESTROY) {
      {
        std::lock_guard lk(eu->m_);
        NOTIFYICONDATAW d = eu->registro(h);
        ::Shell_NotifyIconW(NIM_DELETE, &d);
        eu->janela_ = nullptr;
      }
      if (eu->servindo_) ::PostQuitMessage(0);
      return 0;
    }
    return ::DefWindowProcW(h, msg, w, l);
  }

  std::mutex m_;
  std::string nome_;
  ImagemIcone imagem_;
  std::string dica_;
  std::vector<ItemMenu> menu_;
  HWND janela_ = nullptr;
  HICON hicon_ = nullptr;
  bool escondido_ = false;
  std::atomic<bool> parar_{false};
  bool servindo_ = false;  // the icon was shown and the loop serves it (the icon's thread only)
  std::function<bool()> clique_direito_;
};

}  // namespace

std::string bandeja_indisponivel() { return {}; }

FabricaIcone fabrica_icone_sistema() {
  return [](const std::string& nome, const ImagemIcone& imagem, const std::string& dica,
            const std::vector<ItemMenu>& menu) -> std::unique_ptr<Icone> {
    return std::make_unique<IconeWindows>(nome, imagem, dica, menu);
  };
}

}  // namespace plataforma
