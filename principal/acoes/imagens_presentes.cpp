// Gift pictures from the event or from the catalog.
#include "principal/acoes/imagens_presentes.hpp"

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes/busca_acao.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/blocos/normalizar.hpp"

namespace principal {

using J = nlohmann::ordered_json;

namespace {

constexpr std::size_t CAMINHO_MAX = 400;

bool char_do_host(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool proibido_no_caminho(char32_t c) {
  return nucleo::eh_espaco(c) || c == '"' || c == '\'' || c == '<' || c == '>';
}

std::set<std::string> variantes_do_nome(const J& nome) {
  return _variantes(principal::norm(nome.is_null() ? std::string() : texto_de_valor(nome)));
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

std::string catalogo_imagem(const FotoCatalogo& foto, std::string_view nome, std::int64_t moedas) {
  auto alvo = _variantes(principal::norm(nome));
  alvo.erase(std::string());
  if (alvo.empty()) return {};
  const ItemPresente* primeiro = nullptr;
  for (const auto& [_, r] : *foto.itens) {
    std::set<std::string> nomes;
    for (const J* n : {&r.pt, &r.en, &r.es}) nomes.merge(variantes_do_nome(*n));
    bool achou = false;
    for (const auto& v : nomes) achou = achou || alvo.count(v) > 0;
    if (!achou) continue;
    if (!primeiro) primeiro = &r;
    if (nucleo::inteiro_ou(r.m, 0) == moedas) {
      primeiro = &r;
      break;
    }
  }
  if (!primeiro || primeiro->i.is_null()) return {};
  return texto_de_valor(primeiro->i);
}

std::string imagem_do_presente(const FotoCatalogo& foto, std::string_view url_do_tiktok,
                               std::string_view nome, std::int64_t moedas) {
  if (!url_do_tiktok.empty() && IMG_CDN(url_do_tiktok)) return std::string(url_do_tiktok);
  std::string do_catalogo = catalogo_imagem(foto, nome, moedas);
  if (!do_catalogo.empty() && IMG_CDN(do_catalogo)) return do_catalogo;
  return {};
}

}  // namespace principal
