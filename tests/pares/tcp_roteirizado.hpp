// A raw TCP peer on a free 127.0.0.1 port that plays a script byte by byte on each connection it
// accepts (one at a time, on its own thread): the cases a conforming WebSocket server never
// produces (a frame glued to the 101, fragments around a ping, a stall in the middle of a frame,
// odd status lines and heads). With helpers to answer a WebSocket handshake and to build and read
// frames at the byte level.
//
//   pares::TcpRoteirizado par([](pares::LadoTcp& l) {
//     l.escrever(pares::aceitar_ws(l.ler_cabecalho()) + pares::quadro(1, "oi"));
//     l.esperar_fim();
//   });
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace pares {

// The accepted connection, as the script sees it. Every read waits at most its limit; the default
// one is long and bounds only a test gone wrong (a script waits for what comes or for the close,
// and the peer's end interrupts it), so a slow machine never ends a read before its bytes come.
class LadoTcp {
 public:
  static constexpr std::chrono::milliseconds LIMITE_PADRAO{60000};
  explicit LadoTcp(std::intptr_t fd) : fd_(fd) {}
  // The bytes up to and including the first "\r\n\r\n" (all that came, if the peer stopped first).
  std::string ler_cabecalho(std::chrono::milliseconds limite = LIMITE_PADRAO);
  // Exactly n bytes, or fewer when the connection ended or the time ran out.
  std::string ler(std::size_t n, std::chrono::milliseconds limite = LIMITE_PADRAO);
  void escrever(std::string_view bytes);
  // Waits until the other side closes (true) or the time runs out (false), dropping what comes.
  bool esperar_fim(std::chrono::milliseconds limite = LIMITE_PADRAO);
  void fechar();

  struct Quadro {
    bool fin = false;
    int opcode = 0;
    bool mascarado = false;
    std::string dados;  // unmasked
  };
  // One frame from the client; nothing when the connection ended or the time ran out.
  std::optional<Quadro> ler_quadro(std::chrono::milliseconds limite = LIMITE_PADRAO);

 private:
  std::intptr_t fd_;  // apoio::Soquete
  std::string sobra_;
};

class TcpRoteirizado {
 public:
  using Roteiro = std::function<void(LadoTcp&)>;
  explicit TcpRoteirizado(Roteiro roteiro);
  ~TcpRoteirizado();
  TcpRoteirizado(const TcpRoteirizado&) = delete;
  TcpRoteirizado& operator=(const TcpRoteirizado&) = delete;

  unsigned short porta() const { return porta_; }
  // Connections whose script has ended.
  int atendidas() const;
  bool esperar_atendidas(int n, std::chrono::milliseconds limite) const;
  int aceitas() const;

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
  unsigned short porta_ = 0;
  std::thread thread_;
};

// The Sec-WebSocket-Accept for a key: base64(sha1(key + the protocol's GUID)).
std::string valor_accept(std::string_view chave);
// A "101 Switching Protocols" answer to a handshake request, with the right accept.
std::string aceitar_ws(const std::string& pedido);
// One frame as a server writes it (unmasked unless `chave` is given).
std::string quadro(int opcode, std::string_view dados, bool fin = true,
                   std::optional<std::string> chave = std::nullopt);

}  // namespace pares
