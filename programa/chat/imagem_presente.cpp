#include "programa/chat/imagem_presente.hpp"

#include <string>

#include "nucleo/texto.hpp"

namespace programa::imagem_presente {

namespace {

constexpr std::size_t CAMINHO_MAX = 400;

bool char_do_host(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool proibido_no_caminho(char32_t c) {
  return nucleo::eh_espaco(c) || c == '"' || c == '\'' || c == '<' || c == '>';
}

}  // namespace

bool IMG_CDN(std::string_view e) {
  static constexpr std::string_view ESQUEMA = "https://";
  if (e.substr(0, ESQUEMA.size()) != ESQUEMA) return false;
  e.remove_prefix(ESQUEMA.size());
  std::size_t barra = e.find('/');
  if (barra == std::string_view::npos) return false;
  std::string_view host = e.substr(0, barra);
  bool dominio_ok = false;
  for (std::string_view dominio : IMG_CDN_DOMINIOS) {
    // At least one host character, then ".", then the domain.
    if (host.size() >= dominio.size() + 2 && host.substr(host.size() - dominio.size()) == dominio &&
        host[host.size() - dominio.size() - 1] == '.')
      dominio_ok = true;
  }
  if (!dominio_ok) return false;
  for (char c : host)
    if (!char_do_host(c)) return false;
  std::u32string resto = nucleo::decodificar(e.substr(barra + 1));
  if (resto.empty() || resto.size() > CAMINHO_MAX || !nucleo::utf8_valido(e.substr(barra + 1)))
    return false;
  for (char32_t c : resto)
    if (proibido_no_caminho(c)) return false;
  return true;
}

}  // namespace programa::imagem_presente
