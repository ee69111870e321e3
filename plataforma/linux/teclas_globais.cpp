// Linux: the X server's key grabs on the root window, through libX11 loaded on demand (the program
// needs no window system to run). A grab another client holds is refused by the server with
// BadAccess, which only a round trip reveals.
#include "plataforma/teclas_globais.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
        pegar(r.proximo, "XNextEvent") && pegar(r.sem_repeticao, "XkbSetDetectableAutoRepeat"))
      r.lib = l;
    return r;
  }();
  return x;
}

// The error handler is the process's: grabs are checked one at a time.
std::mutex& trava_grab() {
  static std::mutex m;
  return m;
}
std::atomic<bool> grab_recusado{false};
int anotar_erro_grab(Display*, XErrorEvent* e) {
  if (e && e->error_code == BadAccess) grab_recusado = true;
  return 0;
}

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
    Bool suportado = False;
    x_.sem_repeticao(d_, True, &suportado);
    raiz_ = DefaultRootWindow(d_);
  }
  ~TeclasX11() override {
    for (auto& [id, g] : grabs_) desfazer(g);
    x_.sincronizar(d_, False);
    x_.fechar(d_);
    ::close(sair_);
  }

  bool registrar(int id, unsigned flags, int vk) override {
    auto ks = keysym_de(vk);
    if (!ks || grabs_.contains(id)) return false;
    KeyCode kc = x_.codigo(d_, *ks);
    if (kc == 0) return false;
    Grab g{kc, mascara_de(flags), (flags & 0x4000) != 0};
    std::lock_guard lk(trava_grab());
    grab_recusado = false;
    auto antigo = x_.tratador(anotar_erro_grab);
    for (unsigned t : TRAVAS) x_.agarrar(d_, kc, g.mods | t, raiz_, False, GrabModeAsync, GrabModeAsync);
    x_.sincronizar(d_, False);
    const bool recusado = grab_recusado.load();
    if (recusado) {
      for (unsigned t : TRAVAS) x_.soltar(d_, kc, g.mods | t, raiz_);
      x_.sincronizar(d_, False);
    }
    x_.tratador(antigo);
    if (recusado) return false;
    grabs_[id] = g;
    return true;
  }

  void liberar(int id) override {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    desfazer(it->second);
    x_.sincronizar(d_, False);
    grabs_.erase(it);
  }

  int esperar() override {
    for (;;) {
      while (x_.pendentes(d_) > 0) {
        XEvent e;
        x_.proximo(d_, &e);
        if (e.type != KeyPress && e.type != KeyRelease) continue;
        const unsigned mods = e.xkey.state & MODS_VALIDOS;
        for (auto& [id, g] : grabs_) {
          if (g.kc != e.xkey.keycode || g.mods != mods) continue;
          if (e.type == KeyRelease) {
            g.apertada = false;
            break;
          }
          if (g.apertada && g.sem_repetir) break;  // held down: one press
          g.apertada = true;
          return id;
        }
      }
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
      if (p[0].revents & (POLLERR | POLLHUP)) return -1;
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
  void desfazer(const Grab& g) {
    for (unsigned t : TRAVAS) x_.soltar(d_, g.kc, g.mods | t, raiz_);
  }

  const BibliotecaTeclasX& x_;
  Display* d_ = nullptr;
  Window raiz_ = 0;
  int sair_ = -1;
  std::map<int, Grab> grabs_;
};

}  // namespace

std::unique_ptr<TeclasGlobais> teclas_globais() { return std::make_unique<TeclasX11>(); }

}  // namespace plataforma
