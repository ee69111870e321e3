// Linux: /proc for the Java processes, X11 (loaded when there is a display) for the close request,
// posix_spawn in a new session for the detached start.
#include "plataforma/processos_java.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "nucleo/threads.hpp"
#include "plataforma/processos_em_pasta.hpp"

extern char** environ;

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
  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&acoes);
  posix_spawnattr_init(&attr);
  struct Fim {
    posix_spawn_file_actions_t* a;
    posix_spawnattr_t* t;
    ~Fim() {
      posix_spawn_file_actions_destroy(a);
      posix_spawnattr_destroy(t);
    }
  } fim{&acoes, &attr};
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
  std::error_code ec;
  if (!pasta.empty() && std::filesystem::is_directory(pasta, ec))
    posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t vazio, todos;
  sigemptyset(&vazio);
  sigfillset(&todos);
  posix_spawnattr_setsigmask(&attr, &vazio);
  posix_spawnattr_setsigdefault(&attr, &todos);

  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> linhas_env;
  std::vector<char*> envp;
  if (ambiente) {
    for (const auto& [k, v] : *ambiente) linhas_env.push_back(k + "=" + v);
    for (auto& l : linhas_env) envp.push_back(l.data());
    envp.push_back(nullptr);
  }
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &acoes, &attr, argv.data(), ambiente ? envp.data() : environ);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "não consegui iniciar o programa");
  return std::make_shared<ProcessoLinux>(pid);
}

}  // namespace plataforma
