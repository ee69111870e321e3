#include "plataforma/abrir.hpp"

#include "nucleo/threads.hpp"
#include "plataforma/linux/inicio.hpp"

#include <sys/wait.h>

namespace plataforma {

bool abrir_no_sistema(const std::string& alvo) {
  // No console output from the opener, and a session of its own so it outlives us quietly.
  inicio::Pedido pedido;
  pedido.args = {"xdg-open", alvo};
  // The browser it starts may outlive us: it must not keep the panel's listening socket (Asio
  // opens it without close-on-exec), nor any other descriptor of ours.
  pedido.fechar_herdados = true;
  int erro = 0;
  const pid_t pid = inicio::iniciar(pedido, erro);
  if (pid < 0) return false;
  // Reaped off the caller's path so no zombie is left; the opener returns quickly.
  nucleo::iniciar_thread("abrir", [pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace plataforma
