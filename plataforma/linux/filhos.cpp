#include "plataforma/filhos.hpp"

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "nucleo/threads.hpp"
#include "plataforma/linux/inicio.hpp"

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
  inicio::Pedido p;
  p.args = pedido.args;
  p.pasta = pedido.pasta.string();
  // Nothing of ours beyond the three streams: no listening socket, no diary file. A session of its
  // own: a Ctrl+C at our console does not reach it.
  p.fechar_herdados = true;
  int r = 0;
  const pid_t pid = inicio::iniciar(p, r);
  if (pid < 0) throw ErroFilho(nome_do_erro(r), std::system_category().message(r));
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
