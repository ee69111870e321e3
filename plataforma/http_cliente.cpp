// What the HTTP client does the same way on every back end.
#include "plataforma/http_cliente.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "nucleo/texto.hpp"

namespace plataforma {

namespace {

bool mesmo_nome(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> RespostaHttp::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (mesmo_nome(n, nome)) return v;
  return std::nullopt;
}

bool endereco_local(std::string_view url) {
  std::string_view h = url;
  if (auto p = h.find("://"); p != std::string_view::npos) h.remove_prefix(p + 3);
  h = h.substr(0, h.find_first_of("/?#"));
  if (auto arroba = h.rfind('@'); arroba != std::string_view::npos) h.remove_prefix(arroba + 1);
  std::string host;
  if (!h.empty() && h.front() == '[') {
    host = std::string(h.substr(1, h.find(']') == std::string_view::npos ? std::string_view::npos : h.find(']') - 1));
  } else {
    host = std::string(h.substr(0, h.find(':')));
  }
  host = nucleo::minusculas(host);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
    return true;
  // IPv4, dotted decimal.
  int b[4];
  char fim;
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &b[0], &b[1], &b[2], &b[3], &fim) == 4) {
    for (int x : b)
      if (x < 0 || x > 255) return false;
    return b[0] == 127 || b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) ||
           (b[0] == 192 && b[1] == 168) || (b[0] == 169 && b[1] == 254);
  }
  // IPv6.
  if (host.find(':') != std::string::npos) {
    if (host == "::1" || host == "0:0:0:0:0:0:0:1") return true;
    if (host.rfind("::ffff:", 0) == 0) return endereco_local("http://" + host.substr(7) + "/");
    const std::string_view inicio = std::string_view(host).substr(0, 2);
    if (inicio == "fc" || inicio == "fd") return true;
    if (host.size() >= 4 && host[0] == 'f' && host[1] == 'e' && (host[2] >= '8' && host[2] <= 'b')) return true;
  }
  return false;
}

std::string RespostaHttp::texto() const { return nucleo::utf8_substituir(corpo); }

std::string texto_limite(std::size_t limite_corpo) {
  const std::string tamanho = limite_corpo >= (1u << 20) ? std::to_string(limite_corpo >> 20) + " MB"
                                                         : std::to_string(limite_corpo) + " bytes";
  return "a resposta passou do limite de " + tamanho + " (resposta maior que " + std::to_string(limite_corpo) +
         " bytes)";
}

namespace {
// Each byte's form encoding: up to three bytes, and in the fourth how many of them count. All four
// are written and the end advanced by that count (the next byte overwrites the rest), so a byte
// costs no branch (every game command passes here, mixing letters and escaped signs all along).
constexpr std::array<std::array<char, 4>, 256> FORMULARIO = [] {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::array<std::array<char, 4>, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool simples = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '_' || c == '~';
    auto& e = t[static_cast<std::size_t>(c)];
    if (simples) e = {static_cast<char>(c), 0, 0, 1};
    else if (c == ' ') e = {'+', 0, 0, 1};
    else e = {'%', HEX[c >> 4], HEX[c & 15], 3};
  }
  return t;
}();
}  // namespace

namespace {
template <class Campos>
std::string formulario_de(const Campos& campos) {
  std::size_t tamanho = 0;
  for (const auto& [nome, valor] : campos) tamanho += nome.size() + valor.size() + 2;
  // Room for the worst case (every byte escaped) and for the last whole entry written.
  std::string out(tamanho * 3 + 4, '\0');
  char* p = out.data();
  auto codificar = [&](std::string_view s) {
    for (unsigned char c : s) {
      const auto& e = FORMULARIO[c];
      std::memcpy(p, e.data(), 4);
      p += e[3];
    }
  };
  bool primeiro = true;
  for (const auto& [nome, valor] : campos) {
    if (!primeiro) *p++ = '&';
    primeiro = false;
    codificar(nome);
    *p++ = '=';
    codificar(valor);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace

std::string codificar_formulario(CamposFormulario campos) { return formulario_de(campos); }
std::string codificar_formulario(const CamposHttp& campos) { return formulario_de(campos); }

PedidoHttp pedido_formulario(std::string url, CamposFormulario campos) {
  PedidoHttp p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.tipo_conteudo = "application/x-www-form-urlencoded";
  p.corpo = codificar_formulario(campos);
  return p;
}

PedidoHttp pedido_json(std::string url, std::string json) {
  PedidoHttp p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.tipo_conteudo = "application/json";
  p.corpo = std::move(json);
  return p;
}

}  // namespace plataforma
