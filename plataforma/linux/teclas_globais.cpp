// Linux: the X server's key grabs on the root window, through libX11 loaded on demand (the program
// needs no window system to run). A grab another client holds is refused by the server with
// BadAccess, which only a round trip reveals. Losing the display server must not end the program:
// libX11 would call exit() from its I/O error path, so that path is turned into "no display".
#include "plataforma/teclas_globais.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace plataforma {

namespace {

struct BibliotecaTeclasX {
  void* lib = nullptr;
  decltype(&XOpenDisplay) abrir = nullptr;
  decltype(&XCloseDisplay) fechar = nullptr;
  decltype(&XGrabKey) agarrar = nullptr;
  decltype(&XUngrabKey) soltar = nullptr;
  decltype(&XKeysymToKeycode) codigo = nullptr;
  decltype(&XSetErrorHandler) tratador = nullptr;
  decltype(&XSync) sincronizar = nullptr;
  decltype(&XPending) pendentes = nullptr;
  decltype(&XNextEvent) proximo = nullptr;
  decltype(&XkbSetDetectableAutoRepeat) sem_repeticao = nullptr;
  decltype(&XkbGetMap) teclado = nullptr;
  decltype(&XkbGetNames) nomes_teclas = nullptr;
  decltype(&XkbFreeKeyboard) soltar_teclado = nullptr;
  // libX11 1.7 and later; older ones only have the process-wide handler.
  decltype(&XSetIOErrorExitHandler) ao_perder_tela = nullptr;
  decltype(&XSetIOErrorHandler) tratador_io = nullptr;
};

const BibliotecaTeclasX& biblioteca_teclas_x() {
  static const BibliotecaTeclasX x = [] {
    BibliotecaTeclasX r;
    void* l = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!l) return r;
    auto pegar = [&](auto& f, const char* nome) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(l, nome));
      return f != nullptr;
    };
    if (pegar(r.abrir, "XOpenDisplay") && pegar(r.fechar, "XCloseDisplay") && pegar(r.agarrar, "XGrabKey") &&
        pegar(r.soltar, "XUngrabKey") && pegar(r.codigo, "XKeysymToKeycode") &&
        pegar(r.tratador, "XSetErrorHandler") && pegar(r.sincronizar, "XSync") && pegar(r.pendentes, "XPending") &&
        pegar(r.proximo, "XNextEvent") && pegar(r.sem_repeticao, "XkbSetDetectableAutoRepeat") &&
        pegar(r.teclado, "XkbGetMap") && pegar(r.nomes_teclas, "XkbGetNames") &&
        pegar(r.soltar_teclado, "XkbFreeKeyboard") &&
        pegar(r.tratador_io, "XSetIOErrorHandler"))
      r.lib = l;
    pegar(r.ao_perder_tela, "XSetIOErrorExitHandler");
    return r;
  }();
  return x;
}

// The error handler is the process's (and stays set: the default one exits): grabs are checked one
// at a time.
std::mutex& trava_grab() {
  static std::mutex m;
  return m;
}
std::atomic<bool> grab_recusado{false};
int anotar_erro_grab(Display*, XErrorEvent* e) {
  if (e && e->error_code == BadAccess) grab_recusado = true;
  return 0;
}

// Without the per-display exit handler, returning from the I/O error handler exits the process:
// the thread that met the lost display (the hotkeys' own) parks for good instead, and the rest
// of the program goes on.
int estacionar_sem_tela(Display*) {
  for (;;) ::pause();
}
int seguir_sem_tela(Display*) { return 0; }

constexpr int VK_F13 = 124, VK_F24 = 135;

std::optional<KeySym> keysym_de(int vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 112 && vk <= 135) return XK_F1 + (vk - 112);
  if (vk >= 96 && vk <= 105) return XK_KP_0 + (vk - 96);
  switch (vk) {
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x13: return XK_Pause;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6D: return XK_KP_Subtract;
    case 0x6F: return XK_KP_Divide;
    default: return std::nullopt;
  }
}

unsigned mascara_de(unsigned flags) {
  unsigned m = 0;
  if (flags & 0x1) m |= Mod1Mask;
  if (flags & 0x2) m |= ControlMask;
  if (flags & 0x4) m |= ShiftMask;
  if (flags & 0x8) m |= Mod4Mask;
  return m;
}

// Num Lock and Caps Lock change the state the server compares: each combination is grabbed with
// every mix of the two.
constexpr unsigned TRAVAS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned MODS_VALIDOS = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

class TeclasX11 final : public TeclasGlobais {
 public:
  TeclasX11() : x_(biblioteca_teclas_x()) {
    if (!x_.lib) throw SemTeclasGlobais("libX11 não está disponível");
    d_ = x_.abrir(nullptr);
    if (!d_) throw SemTeclasGlobais("não há servidor gráfico (DISPLAY) para os atalhos");
    sair_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (sair_ < 0) {
      x_.fechar(d_);
      throw SemTeclasGlobais("não consegui criar o aviso de saída dos atalhos");
    }
    // libX11's default handler exits on any protocol error: this one only notes a refused grab.
    x_.tratador(anotar_erro_grab);
    if (x_.ao_perder_tela) {
      // libX11's own I/O error handler exits too: this one returns, and then so does the exit
      // handler, leaving the display marked broken for this provider to see.
      x_.tratador_io(seguir_sem_tela);
      x_.ao_perder_tela(d_, &TeclasX11::tela_perdida, this);
    } else {
      x_.tratador_io(estacionar_sem_tela);
    }
    Bool suportado = False;
    x_.sem_repeticao(d_, True, &suportado);
    raiz_ = DefaultRootWindow(d_);
  }
  ~TeclasX11() override {
    if (!perdida_) {
      for (auto& [id, g] : grabs_) desfazer(g);
      x_.sincronizar(d_, False);
    }
    // A display lost under a reader is left as it is: libX11 would wait forever for that reader
    // inside any further call on it, closing included. It is one connection, once.
    if (!perdida_) x_.fechar(d_);
    ::close(sair_);
  }

  bool registrar(int id, unsigned flags, int vk) override {
    if (grabs_.contains(id) || perdida_) return false;
    const KeyCode kc = codigo_de(vk);
    if (kc == 0) return false;
    Grab g{kc, mascara_de(flags), (flags & 0x4000) != 0};
    std::lock_guard lk(trava_grab());
    grab_recusado = false;
    for (unsigned t : TRAVAS) x_.agarrar(d_, kc, g.mods | t, raiz_, False, GrabModeAsync, GrabModeAsync);
    x_.sincronizar(d_, False);
    const bool recusado = grab_recusado.load();
    if (recusado) {
      for (unsigned t : TRAVAS) x_.soltar(d_, kc, g.mods | t, raiz_);
      x_.sincronizar(d_, False);
    }
    if (recusado) return false;
    grabs_[id] = g;
    return true;
  }

  bool tecla_existe(int vk) override { return perdida_ || codigo_de(vk) != 0; }

  void liberar(int id) override {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    if (!perdida_) {
      desfazer(it->second);
      x_.sincronizar(d_, False);
    }
    grabs_.erase(it);
  }

  int esperar() override {
    for (;;) {
      // After the loss the display holds no events to read: XNextEvent would block on nothing.
      while (!perdida_ && x_.pendentes(d_) > 0 && !perdida_) {
        XEvent e;
        x_.proximo(d_, &e);
        if (e.type == KeyRelease) {
          // The key goes up with whatever modifiers are still held (often none, when they were
          // let go first): every combination on that key is up again.
          for (auto& [id, g] : grabs_)
            if (g.kc == e.xkey.keycode) g.apertada = false;
          continue;
        }
        if (e.type != KeyPress) continue;
        const unsigned mods = e.xkey.state & MODS_VALIDOS;
        for (auto& [id, g] : grabs_) {
          if (g.kc != e.xkey.keycode || g.mods != mods) continue;
          if (g.apertada && g.sem_repetir) break;  // held down: one press
          g.apertada = true;
          return id;
        }
      }
      if (perdida_) return SEM_TELA;
      pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {sair_, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (p[1].revents & POLLIN) {
        std::uint64_t v = 0;
        [[maybe_unused]] auto n = ::read(sair_, &v, sizeof v);
        return 0;
      }
      if (p[0].revents & (POLLERR | POLLHUP)) return SEM_TELA;
    }
  }

  void pedir_sair() override {
    std::uint64_t um = 1;
    [[maybe_unused]] auto n = ::write(sair_, &um, sizeof um);
  }

 private:
  struct Grab {
    KeyCode kc;
    unsigned mods;
    bool sem_repetir;
    bool apertada = false;
  };
  static void tela_perdida(Display*, void* eu) { static_cast<TeclasX11*>(eu)->perdida_ = true; }

  // F13 to F24 have keysyms, but the usual keymaps give their keys (evdev FK13 to FK24) other
  // symbols: those are found by the key's name instead.
  KeyCode codigo_de(int vk) {
    auto ks = keysym_de(vk);
    if (!ks) return 0;
    if (KeyCode kc = x_.codigo(d_, *ks); kc != 0 || vk < VK_F13 || vk > VK_F24) return kc;
    XkbDescPtr kb = x_.teclado(d_, 0, XkbUseCoreKbd);
    if (!kb) return 0;
    if (x_.nomes_teclas(d_, XkbKeyNamesMask, kb) != Success) {
      x_.soltar_teclado(kb, 0, True);
      return 0;
    }
    const std::string nome = "FK" + std::to_string(vk - VK_F13 + 13);
    KeyCode achado = 0;
    if (kb->names && kb->names->keys)
      for (int k = kb->min_key_code; k <= kb->max_key_code && !achado; ++k)
        if (std::string(kb->names->keys[k].name, strnlen(kb->names->keys[k].name, XkbKeyNameLength)) == nome)
          achado = static_cast<KeyCode>(k);
    x_.soltar_teclado(kb, 0, True);
    return achado;
  }

  void desfazer(const Grab& g) {
    for (unsigned t : TRAVAS) x_.soltar(d_, g.kc, g.mods | t, raiz_);
  }

  const BibliotecaTeclasX& x_;
  Display* d_ = nullptr;
  Window raiz_ = 0;
  int sair_ = -1;
  std::atomic<bool> perdida_{false};  // set by libX11's I/O error path, on this thread
  std::map<int, Grab> grabs_;
};

}  // namespace

std::unique_ptr<TeclasGlobais> teclas_globais() { return std::make_unique<TeclasX11>(); }

}  // namespace plataforma
