// A child made by fork(), with one step posix_spawn cannot take: the open-file limit set back
// before the exec. Everything the child needs (paths, argv, environment, descriptors) is prepared
// here before the fork; between the fork and the exec the child only makes async-signal-safe
// calls, and an exec that fails reports its errno through a pipe closed on exec, so the caller
// learns the same error posix_spawn would have given.
#include "plataforma/linux/inicio.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace plataforma::inicio {

namespace {

struct Preparo {
  std::vector<const char*> candidatos;  // the paths to try, in PATH's order
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* pasta = nullptr;
  int saida = -1, erros = -1;
  int aviso = -1;  // where a failure before the exec writes its errno
  bool fechar_herdados = false, sessao = true, todos_a_padrao = false;
  sigset_t a_padrao{}, mascara{};
  bool com_limite = false;
  rlimit limite{};
};

// Errors after which PATH's next folder is tried, as the shell does.
bool tenta_o_proximo(int e) {
  return e == ENOENT || e == ENOTDIR || e == ESTALE || e == ENODEV || e == ETIMEDOUT || e == EACCES;
}

int abrir_nulo_em(int alvo, int modo) {
  const int fd = ::open("/dev/null", modo);
  if (fd < 0) return errno;
  if (fd != alvo) {
    if (::dup2(fd, alvo) < 0) return errno;
    ::close(fd);
  }
  return 0;
}

int ligar_em(int fd, int alvo) {
  // dup2 onto itself keeps the close-on-exec flag: cleared by hand, as posix_spawn does.
  if (fd == alvo) return ::fcntl(fd, F_SETFD, 0) < 0 ? errno : 0;
  return ::dup2(fd, alvo) < 0 ? errno : 0;
}

[[noreturn]] void falhou(const Preparo& p, int e) {
  if (e == 0) e = EINVAL;
  ssize_t n;
  do {
    n = ::write(p.aviso, &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::_exit(127);
}

// The child, from the fork to the exec: system calls only, on what the parent prepared.
[[noreturn]] void no_filho(const Preparo& p) {
  // Every signal is still blocked, as the parent blocked them before the fork. Our handlers are the
  // parent's code: none may run here (one could write to a pipe the parent shares).
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction a {};
    if (::sigaction(s, nullptr, &a) != 0) continue;
    const bool ignorado = !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN;
    if (!p.todos_a_padrao && !sigismember(&p.a_padrao, s) && (ignorado || a.sa_handler == SIG_DFL)) continue;
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    (void)::sigaction(s, &padrao, nullptr);
  }
  if (p.sessao ? ::setsid() < 0 : ::setpgid(0, 0) != 0) falhou(p, errno);
  if (p.com_limite && ::setrlimit(RLIMIT_NOFILE, &p.limite) != 0) falhou(p, errno);
  if (int e = abrir_nulo_em(0, O_RDONLY)) falhou(p, e);
  if (int e = p.saida >= 0 ? ligar_em(p.saida, 1) : abrir_nulo_em(1, O_WRONLY)) falhou(p, e);
  if (int e = p.erros >= 0 ? ligar_em(p.erros, 2) : abrir_nulo_em(2, O_WRONLY)) falhou(p, e);
  if (p.pasta && ::chdir(p.pasta) != 0) falhou(p, errno);
  if (p.fechar_herdados) {
    // All but the report pipe, which closes itself at the exec.
    if (p.aviso > 3) (void)::close_range(3, static_cast<unsigned>(p.aviso) - 1, 0);
    (void)::close_range(static_cast<unsigned>(p.aviso) + 1, UINT_MAX, 0);
  }
  ::sigprocmask(SIG_SETMASK, &p.mascara, nullptr);
  int ultimo = ENOENT;
  bool negado = false;
  for (const char* c : p.candidatos) {
    ::execve(c, p.argv, p.envp);
    ultimo = errno;
    if (!tenta_o_proximo(ultimo)) falhou(p, ultimo);
    negado = negado || ultimo == EACCES;
  }
  falhou(p, negado ? EACCES : ultimo);
}

// The files a name stands for: itself with a '/', else one per folder of PATH (an empty one is here).
std::vector<std::string> candidatos(const std::string& nome) {
  if (nome.find('/') != std::string::npos) return {nome};
  const char* path = std::getenv("PATH");
  const std::string pastas = path ? path : "/usr/bin:/bin";
  std::vector<std::string> r;
  std::size_t i = 0;
  while (true) {
    const std::size_t fim = pastas.find(':', i);
    const std::string pasta = pastas.substr(i, fim == std::string::npos ? std::string::npos : fim - i);
    r.push_back(pasta.empty() ? nome : pasta + "/" + nome);
    if (fim == std::string::npos) break;
    i = fim + 1;
  }
  return r;
}

struct Descritor {
  int fd = -1;
  ~Descritor() { fechar(); }
  void fechar() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

pid_t iniciar(const Pedido& pedido, int& erro) {
  erro = 0;
  if (pedido.args.empty() || pedido.args[0].empty()) {
    erro = EINVAL;
    return -1;
  }
  std::vector<std::string> args(pedido.args);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> linhas;
  std::vector<char*> envp;
  if (pedido.ambiente) {
    for (const auto& [k, v] : *pedido.ambiente) linhas.push_back(k + "=" + v);
    for (auto& l : linhas) envp.push_back(l.data());
    envp.push_back(nullptr);
  }
  const std::vector<std::string> caminhos = candidatos(args[0]);

  Preparo p;
  for (const auto& c : caminhos) p.candidatos.push_back(c.c_str());
  p.argv = argv.data();
  p.envp = pedido.ambiente ? envp.data() : environ;
  p.pasta = pedido.pasta.empty() ? nullptr : pedido.pasta.c_str();
  p.saida = pedido.saida;
  p.erros = pedido.erros;
  p.fechar_herdados = pedido.fechar_herdados;
  p.sessao = pedido.sessao;
  p.todos_a_padrao = pedido.todos_a_padrao;
  sigemptyset(&p.a_padrao);
  for (int s : pedido.a_padrao) sigaddset(&p.a_padrao, s);
  unsigned long long brando = 0;
  if (limite_brando_de_partida(brando) && ::getrlimit(RLIMIT_NOFILE, &p.limite) == 0 && brando < p.limite.rlim_cur) {
    p.limite.rlim_cur = static_cast<rlim_t>(brando);
    p.com_limite = true;
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    erro = errno;
    return -1;
  }
  Descritor leitura{fds[0]}, aviso{fds[1]};
  // Past the three streams, so the child's own dup2 onto them cannot take it.
  if (aviso.fd < 3) {
    const int alto = ::fcntl(aviso.fd, F_DUPFD_CLOEXEC, 3);
    if (alto < 0) {
      erro = errno;
      return -1;
    }
    aviso.fechar();
    aviso.fd = alto;
  }
  p.aviso = aviso.fd;

  sigset_t todos, antes;
  sigfillset(&todos);
  ::pthread_sigmask(SIG_SETMASK, &todos, &antes);
  if (pedido.desbloquear)
    sigemptyset(&p.mascara);
  else
    p.mascara = antes;
  const pid_t pid = ::fork();
  if (pid == 0) no_filho(p);
  const int erro_fork = errno;
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  aviso.fechar();
  if (pid < 0) {
    erro = erro_fork;
    return -1;
  }
  // Nothing to read once the exec has closed the pipe; an errno when the child never got there.
  int visto = 0;
  ssize_t n;
  do {
    n = ::read(leitura.fd, &visto, sizeof visto);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof visto)) {
    // It never became the program: reaped here, as posix_spawn does.
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    erro = visto ? visto : EINVAL;
    return -1;
  }
  return pid;
}

}  // namespace plataforma::inicio
