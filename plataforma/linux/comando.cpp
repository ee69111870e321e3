// Started in a process group of its own, so that a time-out ends the program and whatever it
// started; both pipes read through poll so neither can fill while we wait on the other.
#include "plataforma/comando.hpp"

#include "plataforma/linux/inicio.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace plataforma {

namespace {

std::string texto_do_errno(int e) { return std::system_category().message(e); }

// The short names of the causes a start can fail with; others by number.
std::string nome_do_errno(int e) {
  switch (e) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case ENOEXEC: return "ENOEXEC";
    case ENOTDIR: return "ENOTDIR";
    case EISDIR: return "EISDIR";
    case ETXTBSY: return "ETXTBSY";
    case ELOOP: return "ELOOP";
    case ENAMETOOLONG: return "ENAMETOOLONG";
    case E2BIG: return "E2BIG";
    case ENOMEM: return "ENOMEM";
    case EAGAIN: return "EAGAIN";
    default: return "errno " + std::to_string(e);
  }
}

// Closes the descriptor when it goes.
struct DescritorComando {
  int fd = -1;
  ~DescritorComando() { fechar(); }
  void fechar() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Ends the group and reaps the leader, unless the run was seen through.
struct FilhoComando {
  pid_t pid = -1;
  bool colhido = false;
  ~FilhoComando() {
    if (pid > 0 && !colhido) {
      ::kill(-pid, SIGKILL);
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }
  }
};

int codigo_de_status(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

}  // namespace

SaidaComando rodar_comando(const PedidoComando& pedido) {
  if (pedido.args.empty() || pedido.args[0].empty()) throw ErroComando("nenhum programa para rodar");
  int saida_fds[2] = {-1, -1}, erros_fds[2] = {-1, -1};
  if (::pipe2(saida_fds, O_CLOEXEC) != 0) throw ErroComando(texto_do_errno(errno));
  DescritorComando saida_l{saida_fds[0]}, saida_e{saida_fds[1]};
  if (::pipe2(erros_fds, O_CLOEXEC) != 0) throw ErroComando(texto_do_errno(errno));
  DescritorComando erros_l{erros_fds[0]}, erros_e{erros_fds[1]};

  inicio::Pedido p;
  p.args = pedido.args;
  p.pasta = pedido.pasta.string();
  p.saida = saida_e.fd;
  p.erros = erros_e.fd;
  // A group of its own (to end it whole) with the default signal handling and no blocked signals,
  // whatever ours are.
  p.sessao = false;
  p.a_padrao = {SIGPIPE, SIGINT, SIGTERM};
  p.desbloquear = true;
  p.ambiente = pedido.ambiente ? &*pedido.ambiente : nullptr;
  // Nothing of ours past the three streams: a socket the libraries opened without close-on-exec
  // (the panel's listening one among them) would stay with whatever the command leaves running.
  p.fechar_herdados = true;
  FilhoComando filho;
  int r = 0;
  filho.pid = inicio::iniciar(p, r);
  if (filho.pid < 0) throw ErroInicioComando(texto_do_errno(r), nome_do_errno(r));
  saida_e.fechar();
  erros_e.fechar();

  using relogio = std::chrono::steady_clock;
  const double limite = std::isfinite(pedido.limite_s) ? std::max(0.0, pedido.limite_s) : 1e9;
  const auto fim =
      relogio::now() + std::chrono::duration_cast<relogio::duration>(std::chrono::duration<double>(limite));
  auto resta_ms = [&] {
    const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(fim - relogio::now()).count();
    return static_cast<int>(std::clamp<long long>(d, 0, 60'000));
  };

  SaidaComando s;
  char buf[16384];
  int st = 0;
  bool saiu = false;
  while (true) {
    pollfd fds[2];
    nfds_t n = 0;
    if (saida_l.fd >= 0) fds[n++] = {saida_l.fd, POLLIN, 0};
    if (erros_l.fd >= 0) fds[n++] = {erros_l.fd, POLLIN, 0};
    if (n == 0) {
      if (!saiu) {
        const pid_t w = ::waitpid(filho.pid, &st, WNOHANG);
        if (w == filho.pid)
          saiu = true;
        else if (w < 0 && errno != EINTR)
          throw ErroComando(texto_do_errno(errno));
      }
      if (saiu) break;
      if (resta_ms() == 0) throw ErroTempoComando("o programa não terminou no tempo");
      ::poll(nullptr, 0, std::min(resta_ms(), 10));
      continue;
    }
    const int espera = resta_ms();
    if (espera == 0) throw ErroTempoComando("o programa não terminou no tempo");
    const int pr = ::poll(fds, n, espera);
    if (pr < 0) {
      if (errno == EINTR) continue;
      throw ErroComando(texto_do_errno(errno));
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      DescritorComando& d = fds[i].fd == saida_l.fd ? saida_l : erros_l;
      std::string& destino = &d == &saida_l ? s.saida : s.erros;
      const ssize_t lidos = ::read(d.fd, buf, sizeof buf);
      if (lidos > 0)
        comando_interno::guardar_lido(destino, buf, static_cast<std::size_t>(lidos), pedido.limite_bytes, s.cortada);
      else if (lidos == 0 || errno != EINTR)
        d.fechar();
    }
  }
  filho.colhido = true;
  s.codigo = codigo_de_status(st);
  return s;
}

}  // namespace plataforma
