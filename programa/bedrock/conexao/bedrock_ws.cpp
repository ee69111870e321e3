#include "programa/bedrock/conexao/bedrock_ws.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <string>

#include "nucleo/cripto.hpp"
#include "nucleo/texto.hpp"

namespace programa::bedrock {
namespace {

namespace http = boost::beast::http;

// Every byte one character, as the head is read.
std::string latin1_para_utf8(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size());
  for (unsigned char c : bytes) nucleo::anexar_utf8(s, c);
  return s;
}

// Back to the bytes that came in; a character past U+00FF (never made by latin1_para_utf8) keeps
// its UTF-8 bytes.
std::string utf8_para_latin1(std::string_view texto) {
  if (!nucleo::utf8_valido(texto)) return std::string(texto);
  std::string s;
  s.reserve(texto.size());
  for (char32_t cp : nucleo::decodificar(texto)) {
    if (cp > 0xFF) return std::string(texto);
    s.push_back(static_cast<char>(cp));
  }
  return s;
}

std::string minusculas_ascii(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string valor_de(const std::map<std::string, std::string>& cab, const std::string& nome) {
  auto it = cab.find(nome);
  return it == cab.end() ? std::string() : it->second;
}

// A request that only a web page sends: the link must never open for a page the streamer visits.
bool origem_de_pagina(const std::map<std::string, std::string>& cab) {
  auto it = cab.find("origin");
  if (it == cab.end()) return false;
  std::string o = minusculas_ascii(nucleo::strip(it->second));
  return o == "null" || o.rfind("http://", 0) == 0 || o.rfind("https://", 0) == 0;
}

}  // namespace

std::string montar_quadro(int opcode, std::string_view dados) {
  std::string q;
  const std::size_t n = dados.size();
  q.reserve(n + 10);
  q.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
  if (n < 126) {
    q.push_back(static_cast<char>(n));
  } else if (n < 65536) {
    q.push_back(126);
    q.push_back(static_cast<char>(n >> 8));
    q.push_back(static_cast<char>(n & 0xFF));
  } else {
    q.push_back(127);
    for (int i = 7; i >= 0; --i) q.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF));
  }
  q.append(dados);
  return q;
}

std::string aceite_ws(std::string_view chave) {
  std::string entrada = utf8_para_latin1(chave);
  entrada.append(GUID_WS);
  return nucleo::base64_codificar(nucleo::sha1(entrada));
}

std::optional<PedidoUpgrade> ler_cabecalho_http(std::string_view bruto) {
  std::string cabeca(bruto);
  cabeca += "\r\n\r\n";
  http::request_parser<http::empty_body> p;
  p.header_limit(static_cast<std::uint32_t>(cabeca.size()));
  p.eager(false);
  boost::system::error_code ec;
  p.put(boost::asio::buffer(cabeca), ec);
  if (ec || !p.is_header_done()) return std::nullopt;

  PedidoUpgrade r;
  std::string_view primeira = bruto.substr(0, bruto.find("\r\n"));
  r.primeira = latin1_para_utf8(primeira);
  for (const auto& campo : p.get()) {
    std::string_view nome(campo.name_string().data(), campo.name_string().size());
    std::string_view valor(campo.value().data(), campo.value().size());
    r.cabecalhos[minusculas_ascii(latin1_para_utf8(nome))] = nucleo::strip(latin1_para_utf8(valor));
  }
  return r;
}

std::string escolher_protocolo(const std::map<std::string, std::string>& cab) {
  std::string valor = valor_de(cab, "sec-websocket-protocol");
  std::string primeiro;
  std::size_t ini = 0;
  while (ini <= valor.size()) {
    std::size_t fim = valor.find(',', ini);
    if (fim == std::string::npos) fim = valor.size();
    std::string oferta = nucleo::strip(std::string_view(valor).substr(ini, fim - ini));
    if (oferta == PROTOCOLO_CIFRA) return oferta;
    if (primeiro.empty() && !oferta.empty()) primeiro = oferta;
    ini = fim + 1;
  }
  return primeiro;
}

RespostaUpgrade responder_upgrade(std::string_view cabeca) {
  RespostaUpgrade r;
  r.resposta = std::string(RESPOSTA_400);
  auto pedido = ler_cabecalho_http(cabeca);
  if (!pedido) return r;
  const auto& cab = pedido->cabecalhos;
  if (minusculas_ascii(valor_de(cab, "upgrade")) != "websocket" || !cab.count("sec-websocket-key") ||
      origem_de_pagina(cab))
    return r;

  r.aceito = true;
  r.protocolo = escolher_protocolo(cab);
  r.resposta = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  r.resposta += "Sec-WebSocket-Accept: " + aceite_ws(cab.at("sec-websocket-key")) + "\r\n";
  if (!r.protocolo.empty()) r.resposta += "Sec-WebSocket-Protocol: " + utf8_para_latin1(r.protocolo) + "\r\n";
  r.resposta += "\r\n";
  r.pedido = std::move(*pedido);
  return r;
}

}  // namespace programa::bedrock
