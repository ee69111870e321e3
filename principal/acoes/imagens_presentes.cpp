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

std::set<std::string> variantes_do_nome(const J& nome) {
  return _variantes(principal::norm(nome.is_null() ? std::string() : texto_de_valor(nome)));
}

}  // namespace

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
