// What the HTTP client does the same way on every back end.
#include "plataforma/http_cliente.hpp"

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

std::string RespostaHttp::texto() const { return utf8_substituindo(corpo); }

std::string utf8_substituindo(std::string_view b) {
  static constexpr std::string_view SUBSTITUTO = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0;
  const std::size_t n = b.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Well-formed sequences: the lead byte fixes the length and the range of the second byte.
    int extra = 0;
    unsigned char baixo = 0x80, alto = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) baixo = 0xA0;
      if (c == 0xED) alto = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) baixo = 0x90;
      if (c == 0xF4) alto = 0x8F;
    } else {
      out += SUBSTITUTO;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int lidos = 0;
    while (lidos < extra && j < n) {
      unsigned char d = byte(j);
      unsigned char lo = lidos == 0 ? baixo : 0x80, hi = lidos == 0 ? alto : 0xBF;
      if (d < lo || d > hi) break;
      ++j;
      ++lidos;
    }
    if (lidos == extra) {
      out.append(b.substr(i, j - i));
    } else {
      out += SUBSTITUTO;  // the lead and its valid continuations count as one bad subsequence
    }
    i = j;
  }
  return out;
}

std::string codificar_formulario(const CamposHttp& campos) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  auto codificar = [&](std::string_view s) {
    for (unsigned char c : s) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_' || c == '~') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 15]);
      }
    }
  };
  bool primeiro = true;
  for (const auto& [nome, valor] : campos) {
    if (!primeiro) out.push_back('&');
    primeiro = false;
    codificar(nome);
    out.push_back('=');
    codificar(valor);
  }
  return out;
}

PedidoHttp pedido_formulario(std::string url, const CamposHttp& campos) {
  PedidoHttp p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.cabecalhos.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  p.corpo = codificar_formulario(campos);
  return p;
}

PedidoHttp pedido_json(std::string url, std::string json) {
  PedidoHttp p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.cabecalhos.emplace_back("Content-Type", "application/json");
  p.corpo = std::move(json);
  return p;
}

}  // namespace plataforma
