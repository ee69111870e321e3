// The alert channel's connection: a WebSocket over TLS on the loop, with the certificate and the
// host name checked, an Origin header, an opening time-out, binary frames out and a bounded
// receive with a time-out. Beast stays inside wss_livepix.cpp and wss_livepix_conexao.cpp.
//
//   auto c = co_await principal::abrir_canal_wss("pubsub.livepix.gg", "/ws", origem, 15.0, rede);
//   co_await c->enviar(bytes);
//   std::optional<std::string> m = co_await c->receber(5.0);   // none: nothing within 5 s
//   co_await c->fechar();
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "nucleo/tarefas.hpp"
#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// Largest message accepted from the channel.
inline constexpr std::size_t LP_QUADRO_MAXIMO = 256u << 10;

class ConexaoCanal {
 public:
  virtual ~ConexaoCanal() = default;
  // One binary frame; raises when the connection is gone.
  virtual nucleo::awaitable<void> enviar(std::string bytes) = 0;
  // The next message (text or binary frame, as bytes) within `segundos`; none when nothing came;
  // raises when the peer closed or the connection failed.
  virtual nucleo::awaitable<std::optional<std::string>> receber(double segundos) = 0;
  // Ends the connection and waits for its reader; never fails.
  virtual nucleo::awaitable<void> fechar() = 0;
};

using AbrirCanal = std::function<nucleo::awaitable<std::unique_ptr<ConexaoCanal>>(
    std::string host, std::string caminho, std::string origem, double prazo)>;

// `wss://host/caminho` with Origin `origem`; the opening (connection, TLS, handshake) must end
// within `prazo` seconds of the program's clock. `rede` may point the host at a port of this
// computer (a test build's fake); the name checked on the certificate stays `host`.
nucleo::awaitable<std::unique_ptr<ConexaoCanal>> abrir_canal_wss(std::string host, std::string caminho,
                                                                std::string origem, double prazo,
                                                                RedeLivePix rede);

}  // namespace principal::livepix
