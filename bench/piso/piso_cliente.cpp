// The floor of a game command, from a process of its own as the program is one: a bare client
// that sends the same POST to the fake game and reads the whole answer, blocking, on one thread,
// keeping its connection or closing it after each answer. Prints the CPU this process spent per
// request, in microseconds (user + system, the kernel's loopback work included), then the wall
// time of one request (its round trip, the connection's included when it is not kept).
//
//   bench_piso_cliente <porta> <mantem|fecha> <pedidos>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "conectar_local.hpp"

namespace {

// One answer: its head, then as many body bytes as it names.
bool trocar(int fd, const std::string& pedido, std::string& r) {
  if (::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(pedido.size())) return false;
  r.clear();
  char buf[4096];
  for (;;) {
    const auto fim = r.find("\r\n\r\n");
    if (fim != std::string::npos) {
      const auto cl = r.find("Content-Length:");
      const std::size_t tamanho = cl == std::string::npos ? 0 : std::strtoul(r.c_str() + cl + 15, nullptr, 10);
      if (r.size() >= fim + 4 + tamanho) return true;
    }
    const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return false;
    r.append(buf, static_cast<std::size_t>(k));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: %s <porta> <mantem|fecha> <pedidos>\n", argv[0]);
    return 2;
  }
  const int porta = std::atoi(argv[1]);
  const bool mantem = std::strcmp(argv[2], "mantem") == 0;
  const int n = std::atoi(argv[3]);
  if (porta <= 0 || n <= 0) return 2;
  const std::string corpo = "command=say+piso";
  const std::string pedido = "POST /v1/server/exec HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(porta) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
  std::string r;
  r.reserve(4096);
  int fd = -1;
  timespec c0{}, c1{}, w0{}, w1{};
  clock_gettime(CLOCK_MONOTONIC, &w0);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
  for (int i = 0; i < n; ++i) {
    if (fd < 0 && (fd = conectar_local(porta)) < 0) {
      std::fprintf(stderr, "não conectei ao jogo falso\n");
      return 1;
    }
    const bool ok = trocar(fd, pedido, r);
    if (!ok || !mantem) {
      ::close(fd);
      fd = -1;
    }
    if (!ok && mantem) {
      std::fprintf(stderr, "o jogo falso fechou uma conexão mantida\n");
      return 1;
    }
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
  clock_gettime(CLOCK_MONOTONIC, &w1);
  if (fd >= 0) ::close(fd);
  auto ns = [](const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) * 1e9 + static_cast<double>(b.tv_nsec - a.tv_nsec);
  };
  std::printf("%.3f %.3f\n", ns(c0, c1) / 1e3 / n, ns(w0, w1) / 1e3 / n);
  return 0;
}
