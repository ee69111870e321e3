/*
 * Checks the pure string functions behind a WebSocket connection: frames the program writes, the
 * accept value, parsing of the HTTP head, the choice of subprotocol and the reply to an upgrade.
 * No socket is opened; each test passes bytes in and compares the bytes or fields that come back.
 * The last test joins the pieces, since its expected replies contain the accept value and
 * subprotocol that earlier tests check alone.
 */
#include "programa/bedrock/conexao/bedrock_ws.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../apoio_bedrock.hpp"
#include "nucleo/cripto.hpp"

// A namespace of its own: the test batches put several files in one unit.
namespace teste_bedrock_ws {

using namespace programa::bedrock;

// The head is built without the closing blank line. Host comes first, and its value holds a colon,
// so a header must be split at its first colon only.
std::string pedido_com(const std::string& cabecalhos, const std::string& linha = "GET /k3x9 HTTP/1.1") {
  return linha + "\r\nHost: 127.0.0.1:19131\r\n" + cabecalhos;
}

TEST(BedrockWs, QuadrosQueOProgramaEscreve) {
  // The length field sets the header size: 2 bytes up to 125, 4 with a 16-bit length up to 65535,
  // 10 with a 64-bit length beyond. No mask key is counted, as a server's frames go unmasked.
  struct Caso {
    std::size_t tamanho, cabecalho;
  } casos[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}};
  for (const auto& c : casos) {
    const std::string dados(c.tamanho, 'x');
    const std::string q = montar_quadro(TXT, dados);
    // Fatal on a mismatch, because the substr below throws when the frame is shorter than its
    // header.
    ASSERT_EQ(q.size(), c.cabecalho + c.tamanho) << c.tamanho;
    EXPECT_EQ(q[0], '\x81');
    EXPECT_EQ(q.substr(c.cabecalho), dados);
  }
  // 0x7e (126) announces a 16-bit length, here 0x007e, again 126.
  EXPECT_EQ(montar_quadro(TXT, std::string(126, 'x')).substr(0, 4), std::string("\x81\x7e\x00\x7e", 4));
  EXPECT_EQ(montar_quadro(BIN, std::string(65536, 'x')).substr(0, 10), std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10));
  EXPECT_EQ(montar_quadro(PONG), std::string("\x8a\x00", 2));
  // Only the low four bits of the type are kept: 0x19 becomes 9, and with the final bit 0x89. The
  // literal is split so that the letter a is not read as part of the hex escape.
  EXPECT_EQ(montar_quadro(0x19, "a"), std::string("\x89\x01" "a", 3));
}

TEST(BedrockWs, ValorDeAceite) {
  // RFC 6455, section 1.3.
  EXPECT_EQ(aceite_ws("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(aceite_ws(""), nucleo::base64_codificar(nucleo::sha1(std::string(GUID_WS))));
}

TEST(BedrockWs, LeituraDaCabeca) {
  // Names are lowered, values trimmed, and the later of two equal names wins. The last header has
  // neither a value nor a line end, yet is kept as empty.
  auto p = ler_cabecalho_http(pedido_com("UPGRADE:   WebSocket  \r\nX-Nome: caf\xe9\r\nx-nome: segundo\r\nSec-WebSocket-Key:"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->primeira, "GET /k3x9 HTTP/1.1");
  EXPECT_EQ(p->cabecalhos.at("upgrade"), "WebSocket");
  EXPECT_EQ(p->cabecalhos.at("x-nome"), "segundo");
  EXPECT_EQ(p->cabecalhos.at("sec-websocket-key"), "");
  EXPECT_EQ(p->cabecalhos.at("host"), "127.0.0.1:19131");
  // Bytes are read as Latin-1 and handed on as UTF-8, so e9 becomes c3 a9.
  auto latin1 = ler_cabecalho_http("GET /caf\xe9 HTTP/1.1\r\nX-A: \xe9");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->primeira, "GET /caf\xc3\xa9 HTTP/1.1");
  EXPECT_EQ(latin1->cabecalhos.at("x-a"), "\xc3\xa9");
  for (const std::string ruim : {"", "ola", "GET / HTTP/1.1\r\nsem dois pontos", "\x16\x03\x01\x02\x00\x01"})
    EXPECT_FALSE(ler_cabecalho_http(ruim)) << ruim;
}

TEST(BedrockWs, EscolhaDoSubprotocolo) {
  struct Caso {
    std::optional<std::string> oferta;
    std::string escolhido;
  } casos[] = {
      {std::nullopt, ""},
      {" , ,  ", ""},
      {"outro, com.microsoft.minecraft.wsencrypt", "com.microsoft.minecraft.wsencrypt"},
      {"  primeiro , segundo", "primeiro"},
      {"COM.MICROSOFT.MINECRAFT.WSENCRYPT", "COM.MICROSOFT.MINECRAFT.WSENCRYPT"},
  };
  for (const auto& c : casos) {
    std::map<std::string, std::string> cab;
    // With no offer the key stays out of the map, which differs from a present but blank value.
    if (c.oferta) cab["sec-websocket-protocol"] = *c.oferta;
    EXPECT_EQ(escolher_protocolo(cab), c.escolhido) << c.oferta.value_or("(nenhuma)");
  }
}

TEST(BedrockWs, RespostasAoUpgrade) {
  const std::string chave = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  ASSERT_EQ(RESPOSTA_400.size(), 136u);
  // A missing key is refused but an empty one passes; method, path and version do not matter.
  // Upgrade must be websocket alone, in either case. An Origin of http, https or null is refused,
  // while file: passes.
  struct Caso {
    std::string cabeca;
    bool aceito;
  } casos[] = {
      {pedido_com("Upgrade: websocket\r\n" + chave), true},
      {pedido_com("upgrade: WebSocket\r\n" + chave + "Sec-WebSocket-Version: 8"), true},
      {pedido_com("Upgrade: websocket\r\nSec-WebSocket-Key:"), true},
      {pedido_com("Upgrade: websocket\r\n" + chave, "POST /outra/coisa HTTP/1.0"), true},
      {pedido_com("Upgrade: websocket\r\n" + chave + "Origin: file://x"), true},
      {pedido_com(chave), false},
      {pedido_com("Upgrade: websocket, h2c\r\n" + chave), false},
      {pedido_com("Upgrade: websocket\r\n"), false},
      {pedido_com("Upgrade: websocket\r\n" + chave + "Origin: http://pagina.exemplo"), false},
      {pedido_com("Upgrade: websocket\r\n" + chave + "Origin: HTTPS://pagina.exemplo"), false},
      {pedido_com("Upgrade: websocket\r\n" + chave + "Origin: null"), false},
      {"isso nao e http", false},
  };
  for (const auto& c : casos) {
    auto r = responder_upgrade(c.cabeca);
    EXPECT_EQ(r.aceito, c.aceito) << c.cabeca;
    if (!c.aceito) { EXPECT_EQ(r.resposta, RESPOSTA_400) << c.cabeca; }
  }

  auto sem = responder_upgrade(pedido_com("Upgrade: websocket\r\n" + chave));
  EXPECT_EQ(sem.resposta,
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  EXPECT_EQ(sem.protocolo, "");
  EXPECT_EQ(sem.pedido.primeira, "GET /k3x9 HTTP/1.1");
  auto com = responder_upgrade(pedido_com("Upgrade: websocket\r\n" + chave +
                                          "Sec-WebSocket-Protocol: x, com.microsoft.minecraft.wsencrypt"));
  EXPECT_EQ(com.resposta,
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
            "Sec-WebSocket-Protocol: com.microsoft.minecraft.wsencrypt\r\n\r\n");
  EXPECT_EQ(com.protocolo, PROTOCOLO_CIFRA);
  // Spaces alone are trimmed away, so the accept value is that of an empty key.
  auto vazia = responder_upgrade(pedido_com("Upgrade: websocket\r\nSec-WebSocket-Key:   "));
  EXPECT_NE(vazia.resposta.find("Sec-WebSocket-Accept: " + aceite_ws("") + "\r\n"), std::string::npos);
}

}  // namespace teste_bedrock_ws
