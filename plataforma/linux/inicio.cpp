// A child made as posix_spawn makes it (clone with the memory shared and the caller waiting until
// the exec), with one step posix_spawn cannot take: the open-file limit set back before the exec.
// Everything the child needs is prepared here; between the clone and the exec it only makes
// system calls.
#include "plataforma/linux/inicio.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
  bool fechar_herdados = false, sessao = true, todos_a_padrao = false;
  sigset_t a_padrao{}, mascara{};
  bool com_limite = false;
  rlimit limite{};
  volatile int erro = 0;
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

int no_filho(void* arg) {
  Preparo& p = *static_cast<Preparo*>(arg);
  auto falhou = [&p](int e) {
    p.erro = e ? e : EINVAL;
    ::_exit(127);
  };
  // The caller's handlers are its code on memory it shares with us: none runs here. Every signal is
  // still blocked, as the caller blocked them before the clone.
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction a {};
    if (::sigaction(s, nullptr, &a) != 0) continue;
    const bool ignorado = !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN;
    if (!p.todos_a_padrao && !sigismember(&p.a_padrao, s) && (ignorado || a.sa_handler == SIG_DFL)) continue;
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    (void)::sigaction(s, &padrao, nullptr);
  }
  if (p.sessao ? ::setsid() < 0 : ::setpgid(0, 0) != 0) falhou(errno);
  if (p.com_limite && ::setrlimit(RLIMIT_NOFILE, &p.limite) != 0) falhou(errno);
  if (int e = abrir_nulo_em(0, O_RDONLY)) falhou(e);
  if (int e = p.saida >= 0 ? (::dup2(p.saida, 1) < 0 ? errno : 0) : abrir_nulo_em(1, O_WRONLY)) falhou(e);
  if (int e = p.erros >= 0 ? (::dup2(p.erros, 2) < 0 ? errno : 0) : abrir_nulo_em(2, O_WRONLY)) falhou(e);
  if (p.pasta && ::chdir(p.pasta) != 0) falhou(errno);
  if (p.fechar_herdados) ::closefrom(3);
  ::sigprocmask(SIG_SETMASK, &p.mascara, nullptr);
  int ultimo = ENOENT;
  bool negado = false;
  for (const char* c : p.candidatos) {
    ::execve(c, p.argv, p.envp);
    ultimo = errno;
    if (!tenta_o_proximo(ultimo)) falhou(ultimo);
    negado = negado || ultimo == EACCES;
  }
  falhou(negado ? EACCES : ultimo);
  return 127;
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

  // The child's own stack: it runs beside this thread's, on memory it shares, until its exec.
  constexpr std::size_t PILHA = 256 * 1024;
  void* pilha = ::mmap(nullptr, PILHA, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (pilha == MAP_FAILED) {
    erro = errno;
    return -1;
  }
  sigset_t todos, antes;
  sigfillset(&todos);
  ::pthread_sigmask(SIG_SETMASK, &todos, &antes);
  if (pedido.desbloquear)
    sigemptyset(&p.mascara);
  else
    p.mascara = antes;
  const pid_t pid = ::clone(no_filho, static_cast<char*>(pilha) + PILHA, CLONE_VM | CLONE_VFORK | SIGCHLD, &p);
  const int erro_clone = errno;
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  ::munmap(pilha, PILHA);
  if (pid < 0) {
    erro = erro_clone;
    return -1;
  }
  if (p.erro != 0) {
    // It never became the program: reaped here, as posix_spawn does.
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    erro = p.erro;
    return -1;
  }
  return pid;
}

}  // namespace plataforma::inicio
