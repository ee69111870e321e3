// Bytes a game sends after a good upgrade, read by a real session over a socket pair: first byte
// even, the link is plain; odd, a cipher is on (so the deciphering path reads them too). Whatever
// comes, the session ends cleanly at the end of the stream, keeps its bounds and its reader
// thread is gone when it is.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "programa/bedrock/conexao/bedrock_conexao.hpp"
#include "programa/bedrock/conexao/bedrock_cripto.hpp"
#include "programa/bedrock/conexao/bedrock_sessao.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  using namespace programa::bedrock;
  if (n == 0) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  auto con = std::make_unique<Conexao>();
  con->sock.assign(boost::asio::ip::tcp::v4(), fds[0]);
  ::shutdown(fds[1], SHUT_WR);  // the game says nothing after these bytes
  {
    Sessao s(std::move(con), {"127.0.0.1", 50000}, "GET /k3x9 HTTP/1.1", {}, std::string(PROTOCOLO_CIFRA));
    s.definir_prazo_envio(1.0);
    if (dados[0] & 1) s.instalar_cifra(std::make_unique<Cifra>(std::string(32, '\x11'), std::string(16, '\x22')));
    s.iniciar_leitor(std::string(reinterpret_cast<const char*>(dados) + 1, n - 1));
    if (!s.esperar_fim(30.0)) __builtin_trap();
    if (s.motivo_fechou().empty()) __builtin_trap();
    std::size_t eventos = 0;
    while (s.proximo_evento(0)) ++eventos;
    if (eventos > MAX_EVENTOS || eventos > s.recebidas()) __builtin_trap();
  }
  ::close(fds[1]);
  return 0;
}
