// Linux: /proc for the Java processes, X11 (loaded when there is a display) for the close request,
// a new session for the detached start.
#include "plataforma/processos_java.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "nucleo/threads.hpp"
#include "plataforma/linux/inicio.hpp"
#include "plataforma/processos_em_pasta.hpp"

namespace plataforma {

namespace {

// ---- X11, loaded on demand: the program needs no window system to run.

struct X11 {
  void* lib = nullptr;
  decltype(&XOpenDisplay) abrir = nullptr;
  decltype(&XCloseDisplay) fechar = nullptr;
  decltype(&XInternAtom) atomo = nullptr;
  decltype(&XGetWindowProperty) propriedade = nullptr;
  decltype(&XQueryTree) arvore = nullptr;
  decltype(&XSendEvent) enviar = nullptr;
  decltype(&XFlush) descarregar = nullptr;
  decltype(&XFree) liberar = nullptr;
  decltype(&XSetErrorHandler) tratador_erro = nullptr;
  decltype(&XSync) sincronizar = nullptr;

  bool pronto() const { return lib != nullptr; }
};

const X11& x11() {
  static const X11 x = [] {
    X11 r;
    void* l = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!l) return r;
    auto pegar = [&](auto& f, const char* nome) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(l, nome));
      return f != nullptr;
    };
    if (pegar(r.abrir, "XOpenDisplay") && pegar(r.fechar, "XCloseDisplay") &&
        pegar(r.atomo, "XInternAtom") && pegar(r.propriedade, "XGetWindowProperty") &&
        pegar(r.arvore, "XQueryTree") && pegar(r.enviar, "XSendEvent") &&
        pegar(r.descarregar, "XFlush") && pegar(r.liberar, "XFree") &&
        pegar(r.tratador_erro, "XSetErrorHandler") && pegar(r.sincronizar, "XSync"))
      r.lib = l;
    return r;
  }();
  return x;
}

// A window that vanished while we look at it is no reason to end the program (Xlib's default).
int ignorar_erro_x(Display*, XErrorEvent*) { return 0; }

std::optional<long> pid_da_janela(const X11& x, Display* d, Window w, Atom net_wm_pid) {
  Atom tipo = 0;
  int formato = 0;
  unsigned long n = 0, resto = 0;
  unsigned char* dados = nullptr;
  if (x.propriedade(d, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto,
                    &dados) != Success || !dados)
    return std::nullopt;
  std::optional<long> pid;
  if (tipo == XA_CARDINAL && formato == 32 && n == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(dados));
  x.liberar(dados);
  return pid;
}

void janelas_de(const X11& x, Display* d, Window w, int nivel, std::vector<Window>& out) {
  out.push_back(w);
  if (nivel == 0) return;
  Window raiz = 0, pai = 0, *filhas = nullptr;
  unsigned int n = 0;
  if (!x.arvore(d, w, &raiz, &pai, &filhas, &n)) return;
  for (unsigned int i = 0; i < n; ++i) janelas_de(x, d, filhas[i], nivel - 1, out);
  if (filhas) x.liberar(filhas);
}

// ---- the detached program

class ProcessoLinux final : public ProcessoLancado {
 public:
  explicit ProcessoLinux(pid_t pid) : pid_(pid) {}
  ~ProcessoLinux() override {
    std::lock_guard lk(m_);
    if (codigo_) return;
    // Nobody asks any more: a thread of its own collects the exit, so no zombie stays behind.
    pid_t pid = pid_;
    nucleo::iniciar_thread("esperar-jogo", [pid] {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  long pid() const override { return pid_; }
  std::optional<int> codigo() override {
    std::lock_guard lk(m_);
    if (codigo_) return codigo_;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      if (WIFEXITED(st)) codigo_ = WEXITSTATUS(st);
      else if (WIFSIGNALED(st)) codigo_ = 128 + WTERMSIG(st);
      else codigo_ = -1;
    } else if (r < 0 && errno == ECHILD) {
      codigo_ = -1;  // collected elsewhere: it has ended
    }
    return codigo_;
  }

 private:
  std::mutex m_;
  pid_t pid_;
  std::optional<int> codigo_;
};

}  // namespace

std::optional<std::vector<ProcessoJava>> processos_java() { return processos_java_da_pasta(pasta_dos_processos()); }

bool pedir_fechar_janela(long pid) {
  const X11& x = x11();
  if (!x.pronto() || pid <= 0) return false;
  static std::mutex m;  // the error handler is the process's own
  std::lock_guard lk(m);
  Display* d = x.abrir(nullptr);
  if (!d) return false;
  auto anterior = x.tratador_erro(ignorar_erro_x);
  bool pedido = false;
  try {
    Atom net_wm_pid = x.atomo(d, "_NET_WM_PID", False);
    Atom protocolos = x.atomo(d, "WM_PROTOCOLS", False);
    Atom apagar = x.atomo(d, "WM_DELETE_WINDOW", False);
    std::vector<Window> janelas;
    janelas_de(x, d, DefaultRootWindow(d), 2, janelas);
    for (Window w : janelas) {
      if (pid_da_janela(x, d, w, net_wm_pid) != pid) continue;
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = protocolos;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = static_cast<long>(apagar);
      ev.xclient.data.l[1] = CurrentTime;
      if (x.enviar(d, w, False, NoEventMask, &ev)) pedido = true;
      break;
    }
    x.sincronizar(d, False);
  } catch (...) {
    pedido = false;
  }
  x.tratador_erro(anterior);
  x.fechar(d);
  return pedido;
}

std::shared_ptr<ProcessoLancado> lancar_destacado(const std::vector<std::string>& args,
                                                  const std::filesystem::path& pasta,
                                                  const std::map<std::string, std::string>* ambiente) {
  if (args.empty()) throw std::system_error(EINVAL, std::generic_category(), "nada para iniciar");
  inicio::Pedido p;
  p.args = args;
  std::error_code ec;
  if (!pasta.empty() && std::filesystem::is_directory(pasta, ec)) p.pasta = pasta.string();
  p.fechar_herdados = true;
  p.todos_a_padrao = true;
  p.desbloquear = true;
  p.ambiente = ambiente;
  int rc = 0;
  const pid_t pid = inicio::iniciar(p, rc);
  if (pid < 0) throw std::system_error(rc, std::generic_category(), "não consegui iniciar o programa");
  return std::make_shared<ProcessoLinux>(pid);
}

}  // namespace plataforma
