#include "plataforma/sinais.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "nucleo/threads.hpp"

namespace plataforma {

namespace {
int tubo[2] = {-1, -1};

extern "C" void ao_sinal(int sinal) {
  int salvo = errno;
  unsigned char b = static_cast<unsigned char>(sinal);
  [[maybe_unused]] auto r = ::write(tubo[1], &b, 1);
  errno = salvo;
}
}  // namespace

void ao_evento_de_console(std::function<void(int evento)> ao_evento) {
  if (tubo[0] >= 0) return;
  if (::pipe2(tubo, O_CLOEXEC) != 0) return;
  // Named, as every long-lived thread is: the system's thread list and a freeze report show it so.
  nucleo::iniciar_thread("sinais", [ao_evento = std::move(ao_evento)] {
    for (;;) {
      unsigned char b = 0;
      ssize_t n = ::read(tubo[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      try {
        ao_evento(b == SIGHUP ? EVENTO_JANELA_FECHADA : EVENTO_PEDIDO_DE_FIM);
      } catch (...) {
      }
    }
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = ao_sinal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace plataforma
