// What the HTTP client does the same way on every back end.
#include "plataforma/http_cliente.hpp"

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

std::string RespostaHttp::texto() const { return nucleo::utf8_substituir(corpo); }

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
