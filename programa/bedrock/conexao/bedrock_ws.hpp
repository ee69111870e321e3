// The wire of the Bedrock `/connect` link: constants, errors, the frames the program writes and
// the HTTP upgrade that turns a game's connection into a WebSocket.
//
//   auto r = programa::bedrock::responder_upgrade(cabeca);   // the head before CR LF CR LF
//   if (!r.aceito) enviar(r.resposta);  // the fixed 400 reply, then close
//   else           enviar(r.resposta);  // the 101 reply; r.pedido and r.protocolo go to the session
//
// Boost.Beast reads the request head; the frames are ours, because the game may send ciphertext in
// text frames, which a WebSocket library refuses as bad UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace programa::bedrock {

inline constexpr std::string_view GUID_WS = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// The sub-protocol with which the game says it can encrypt the link.
inline constexpr std::string_view PROTOCOLO_CIFRA = "com.microsoft.minecraft.wsencrypt";

// Frame kinds.
inline constexpr int CONT = 0;
inline constexpr int TXT = 1;
inline constexpr int BIN = 2;
inline constexpr int FECHAR = 8;
inline constexpr int PING = 9;
inline constexpr int PONG = 10;

// Largest message the game may send, one frame or all the fragments of one message together.
inline constexpr std::size_t MAX_MSG = 4194304;
// `version` written into the body of a game command unless the call gives its own.
inline constexpr int VERSAO_COMANDO = 42;
// Most requests awaiting their reply at once on one session.
inline constexpr int LIMITE_EM_VOO = 50;

// The upgrade: the request head may take this many bytes (everything received before the end of
// the head counts) and must be complete within PRAZO_CABECALHO seconds of the accept. The game
// sends its head at once: a socket that stays silent longer is no game and holds a place for nothing.
inline constexpr std::size_t MAX_CABECALHO = 65536;
inline constexpr double PRAZO_CABECALHO = 3.0;
// Upgrades under way at once, in all and from one address. A new connection from an address at its
// limit takes the place of that address's oldest upgrade (a slow or idle one never keeps the game
// out); one from another address when the rest is full is closed at once. VAGAS_DESTE_PC of the
// places are only for this PC (127.0.0.1), so other addresses cannot keep its own game out.
inline constexpr int MAX_UPGRADES = 32;
inline constexpr int MAX_UPGRADES_POR_IP = 4;
inline constexpr int VAGAS_DESTE_PC = MAX_UPGRADES_POR_IP;
inline constexpr std::string_view IP_DESTE_PC = "127.0.0.1";

// The refusal, 136 bytes, for a request that is not a WebSocket upgrade.
inline constexpr std::string_view RESPOSTA_400 =
    "HTTP/1.1 400 Bad Request\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 43\r\n"
    "Connection: close\r\n"
    "\r\n"
    "Vantiro: use /connect no Minecraft Bedrock.";

// The link's own error, with a text for the streamer.
struct ErroBedrock : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A request that got no reply (or no free slot) in time.
struct TempoEsgotado : ErroBedrock {
  using ErroBedrock::ErroBedrock;
};
// A request that went out, whose link ended before its reply: the game may have run it.
struct CaiuAposEnvio : ErroBedrock {
  using ErroBedrock::ErroBedrock;
};

// One final, unmasked frame: 0x80 | (opcode & 0x0F), the length in 1, 3 or 9 bytes, the payload.
std::string montar_quadro(int opcode, std::string_view dados = {});

// The Sec-WebSocket-Accept value: base64 of SHA-1 of the key followed by GUID_WS.
std::string aceite_ws(std::string_view chave);

// A request head as read: its first line unchanged and its headers, names in lower case, values
// trimmed (a later line with the same name replaces an earlier one). Bytes are Latin-1; both are
// given as UTF-8.
struct PedidoUpgrade {
  std::string primeira;
  std::map<std::string, std::string> cabecalhos;
};

// Reads the head (every byte before the first CR LF CR LF); nothing when it is not an HTTP request
// head.
std::optional<PedidoUpgrade> ler_cabecalho_http(std::string_view bruto);

// The sub-protocol to announce: PROTOCOLO_CIFRA when offered, else the first offer, else "".
std::string escolher_protocolo(const std::map<std::string, std::string>& cab);

// What the program answers a complete request head.
struct RespostaUpgrade {
  bool aceito = false;
  std::string resposta;   // the bytes to send: the 101 reply, or RESPOSTA_400
  PedidoUpgrade pedido;   // when accepted
  std::string protocolo;  // when accepted: the chosen sub-protocol, "" for none
};

// Accepts when `upgrade` is "websocket" (any case) and `sec-websocket-key` is present (even empty).
// Refused with RESPOSTA_400 otherwise, and also for a head that is not HTTP and for any request
// a web page sends (an `Origin` of http:, https: or "null"): no page may open the game's link.
RespostaUpgrade responder_upgrade(std::string_view cabeca);

}  // namespace programa::bedrock
