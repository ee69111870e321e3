// The floor of the intake, in the program's place: a bare relay, a process of its own as the
// program is one, that reads TikFinity's frames over a plain WebSocket (one blocking thread) and,
// for each comment, sends one command naming the viewer to the game over a kept connection and
// reads its answer. No settings, no queue, no diary: what is left of a comment's way to the game
// is the two loopback hops and the wake-ups on either side, timed by the peers as the program is.
//
//   bench_piso_repasse <porta do TikFinity> <porta do jogo>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conectar_local.hpp"

namespace {

bool enviar(int fd, const std::string& s) {
  return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Bytes read from a connection, kept past what was taken.
struct Entrada {
  int fd;
  std::string buf;
  bool ao_menos(std::size_t n) {
    char b[16384];
    while (buf.size() < n) {
      const ssize_t k = ::recv(fd, b, sizeof b, 0);
      if (k <= 0) return false;
      buf.append(b, static_cast<std::size_t>(k));
    }
    return true;
  }
  // Up to and with `marca`.
  bool ate(const char* marca, std::string& r) {
    for (;;) {
      if (const auto p = buf.find(marca); p != std::string::npos) {
        r = buf.substr(0, p + std::strlen(marca));
        buf.erase(0, r.size());
        return true;
      }
      if (!ao_menos(buf.size() + 1)) return false;
    }
  }
};

// One whole HTTP answer with a length.
bool resposta(Entrada& e) {
  std::string cabeca;
  if (!e.ate("\r\n\r\n", cabeca)) return false;
  const auto cl = cabeca.find("Content-Length:");
  const std::size_t n = cl == std::string::npos ? 0 : std::strtoul(cabeca.c_str() + cl + 15, nullptr, 10);
  if (!e.ao_menos(n)) return false;
  e.buf.erase(0, n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s <porta do TikFinity> <porta do jogo>\n", argv[0]);
    return 2;
  }
  const int porta_tf = std::atoi(argv[1]), porta_jogo = std::atoi(argv[2]);
  Entrada tf{conectar_local(porta_tf), {}};
  Entrada jogo{conectar_local(porta_jogo), {}};
  if (tf.fd < 0 || jogo.fd < 0) {
    std::fprintf(stderr, "não conectei aos pares\n");
    return 1;
  }
  std::string cabeca;
  // Its own path: a TikFinity that serves the program too tells the relay apart by it.
  if (!enviar(tf.fd, "GET /repasse HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(porta_tf) +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n") ||
      !tf.ate("\r\n\r\n", cabeca) || cabeca.rfind("HTTP/1.1 101", 0) != 0) {
    std::fprintf(stderr, "o TikFinity recusou o WebSocket\n");
    return 1;
  }
  const std::string cabeca_jogo = "POST /v1/server/exec HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(porta_jogo) +
                                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
  std::printf("pronto\n");
  std::fflush(stdout);
  for (;;) {
    // A server's frame: unmasked, its length in 7, 16 or 64 bits.
    if (!tf.ao_menos(2)) return 0;
    const auto b0 = static_cast<unsigned char>(tf.buf[0]), b1 = static_cast<unsigned char>(tf.buf[1]);
    std::size_t cab = 2, n = b1 & 0x7f;
    if (n == 126) {
      if (!tf.ao_menos(4)) return 0;
      n = (static_cast<unsigned char>(tf.buf[2]) << 8) | static_cast<unsigned char>(tf.buf[3]);
      cab = 4;
    } else if (n == 127) {
      if (!tf.ao_menos(10)) return 0;
      n = 0;
      for (int i = 2; i < 10; ++i) n = (n << 8) | static_cast<unsigned char>(tf.buf[i]);
      cab = 10;
    }
    if (!tf.ao_menos(cab + n)) return 0;
    const std::string dados = tf.buf.substr(cab, n);
    tf.buf.erase(0, cab + n);
    const int tipo = b0 & 0x0f;
    if (tipo == 8) return 0;
    if (tipo == 9) {  // ping: a masked pong with the same data (short, as a ping's is)
      std::string pong = {static_cast<char>(0x8a), static_cast<char>(0x80 | (dados.size() & 0x7f)), 0, 0, 0, 0};
      pong += dados;
      if (!enviar(tf.fd, pong)) return 1;
      continue;
    }
    if (tipo != 1) continue;
    // The viewer, as TikFinity names it; the relay trusts its own fake peer's plain ids.
    const auto u = dados.find("\"uniqueId\":\"");
    if (u == std::string::npos || dados.find("\"comment\"") == std::string::npos) continue;
    const auto de = u + 12, ate = dados.find('"', de);
    if (ate == std::string::npos) continue;
    const std::string corpo = "command=say+" + dados.substr(de, ate - de);
    const std::string pedido = cabeca_jogo + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
    if (!enviar(jogo.fd, pedido) || !resposta(jogo)) {
      // A kept connection the game closed while idle (Node closes one after 5 s): a new one.
      ::close(jogo.fd);
      jogo = Entrada{conectar_local(porta_jogo), {}};
      if (jogo.fd < 0 || !enviar(jogo.fd, pedido) || !resposta(jogo)) {
        std::fprintf(stderr, "o jogo fechou a conexão\n");
        return 1;
      }
    }
  }
}
