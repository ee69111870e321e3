#include "plataforma/filhos.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "nucleo/threads.hpp"

extern char** environ;

namespace plataforma {

namespace {

struct FilhoLinux final : Filho {
  pid_t id = 0;
  // -1 while it runs; set once by the thread that reaps it.
  std::atomic<int> fim{-1};
  std::optional<int> codigo() const override {
    int c = fim.load();
    if (c < 0) return std::nullopt;
    return c;
  }
  long pid() const override { return static_cast<long>(id); }
  void encerrar() override {
    // Not reaped yet, so the id is still this child's: its session's group (it leads it) ends.
    if (fim.load() < 0 && id > 0) ::kill(-id, SIGTERM);
  }
};

std::string nome_do_erro(int e) {
  const char* n = ::strerrorname_np(e);
  return n ? n : "E" + std::to_string(e);
}

}  // namespace

std::shared_ptr<Filho> iniciar_filho(const PedidoFilho& pedido) {
  if (pedido.args.empty() || pedido.args[0].empty()) throw ErroFilho("EINVAL", "nenhum programa para abrir");
  posix_spawn_file_actions_t acoes;
  posix_spawnattr_t attr;
  if (int e = posix_spawn_file_actions_init(&acoes); e != 0) throw ErroFilho(nome_do_erro(e), std::system_category().message(e));
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  // Nothing of ours beyond the three streams: no listening socket, no diary file.
  posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
  if (!pedido.pasta.empty()) posix_spawn_file_actions_addchdir_np(&acoes, pedido.pasta.c_str());
  // A session of its own: a Ctrl+C at our console does not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (const std::string& a : pedido.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool caminho = pedido.args[0].find('/') != std::string::npos;
  int r = caminho ? posix_spawn(&pid, argv[0], &acoes, &attr, argv.data(), environ)
                  : posix_spawnp(&pid, argv[0], &acoes, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  posix_spawnattr_destroy(&attr);
  if (r != 0) throw ErroFilho(nome_do_erro(r), std::system_category().message(r));
  auto f = std::make_shared<FilhoLinux>();
  f->id = pid;
  // Reaped as it ends, so no zombie is left and the handle learns its code without waiting.
  nucleo::iniciar_thread("filho", [f, pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    f->fim = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 255;
  }).detach();
  return f;
}

}  // namespace plataforma
