// A request head from anyone on the network: the answer is the 101 reply of a WebSocket upgrade
// or the fixed refusal, never anything else, and an accepted head has the two things it needs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "programa/bedrock/conexao/bedrock_ws.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  using namespace programa::bedrock;
  const std::string_view cabeca(reinterpret_cast<const char*>(dados), n);
  RespostaUpgrade r = responder_upgrade(cabeca);
  if (!r.aceito) {
    if (r.resposta != RESPOSTA_400) __builtin_trap();
    return 0;
  }
  const std::string_view resp = r.resposta;
  if (resp.substr(0, 13) != "HTTP/1.1 101 " || resp.substr(resp.size() - 4) != "\r\n\r\n") __builtin_trap();
  if (!r.pedido.cabecalhos.count("sec-websocket-key") || !r.pedido.cabecalhos.count("upgrade")) __builtin_trap();
  // Nothing from the head may break the reply into more lines than it has.
  std::size_t linhas = 0;
  for (std::size_t p = resp.find("\r\n"); p != std::string_view::npos; p = resp.find("\r\n", p + 2)) ++linhas;
  if (linhas != (r.protocolo.empty() ? 5u : 6u)) __builtin_trap();
  return 0;
}
