// A fake TikFinity: a WebSocket server on a free 127.0.0.1 port that sends the frames a test
// scripts (chat, gift, follow, like, share...), closes orderly or drops the connection. By default
// a new connection replaces the one before; `todas_as_conexoes` keeps them all open and sends every
// frame to each, as TikFinity does for several clients.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace pares {

class TikFinityFalso {
 public:
  TikFinityFalso();
  ~TikFinityFalso();
  TikFinityFalso(const TikFinityFalso&) = delete;
  TikFinityFalso& operator=(const TikFinityFalso&) = delete;

  unsigned short porta() const { return porta_; }
  std::string url() const;  // "ws://127.0.0.1:<porta>/"

  // Waits until the n-th connection (counted since start) has finished its handshake.
  bool esperar_conexao(int n, std::chrono::milliseconds limite) const;
  int conexoes() const;
  // Connections open now: the ones the client has not closed (what it sent meanwhile is dropped;
  // this fake reads nothing else).
  int abertas() const;
  // Set before the second connection arrives.
  void todas_as_conexoes(bool sim);

  // To the newest connection (to each one when all are kept); false when none got it.
  bool enviar_texto(const std::string& texto);
  bool enviar_binario(const std::string& bytes);
  bool enviar_evento(const std::string& evento, const nlohmann::json& dados);
  void fechar();    // close handshake (code 1000)
  void derrubar();  // drop the TCP connection without a close frame
  // TikFinity closed: every connection dropped and nothing listening on the port (a connection is
  // refused) until voltar(), which listens on the same port again and returns once it does.
  void cair();
  void voltar();
  // While on, every new connection is reset as soon as it is made (a TikFinity still starting):
  // the client sees its link drop, and each attempt is counted.
  void recusar(bool sim);
  // While on, every new connection is dropped right after its handshake is answered (after
  // `quadro`, sent as a text frame, when one is given): the client is connected and at once is not.
  // Each one counts in conexoes().
  void derrubar_ao_ligar(bool sim, std::string quadro = {});
  int recusadas() const;
  void parar();

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
  unsigned short porta_ = 0;
  std::thread aceitador_;
};

}  // namespace pares
