#include <algorithm>

#include "atualizador/atualizador.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"

namespace atualizador {

namespace novidades_interno {

constexpr std::uintmax_t MAX_NOVIDADES = 4u << 20;

const json& membro(const json& o, const char* k) {
  static const json nada;
  return o.contains(k) ? o[k] : nada;
}

json textos(const json& v, std::size_t cada, std::size_t quantos) {
  json r = json::array();
  if (!v.is_array()) return r;
  for (const auto& i : v) {
    if (r.size() >= quantos) break;
    if (auto t = _txt(i, cada); !t.empty()) r.push_back(std::move(t));
  }
  return r;
}

json secao(const json& s) {
  json itens = json::array();
  const json& lista = membro(s, "itens");
  if (lista.is_array()) {
    for (const auto& i : lista) {
      if (itens.size() >= 20) break;
      if (!i.is_object()) continue;
      std::string t = _txt(membro(i, "t"), 120);
      if (t.empty()) continue;
      json item = json::object();
      item["t"] = std::move(t);
      item["d"] = _txt(membro(i, "d"), 600);
      itens.push_back(std::move(item));
    }
  }
  json r = json::object();
  r["tipo"] = _txt(membro(s, "tipo"), 20);
  r["titulo"] = _txt(membro(s, "titulo"), 60);
  r["itens"] = std::move(itens);
  return r;
}

}  // namespace novidades_interno

json novidades_do_texto(std::string_view texto, std::size_t limite) {
  using namespace novidades_interno;
  json lido;
  try {
    if (!nucleo::utf8_valido(texto)) return json::array();
    lido = nucleo::ler_json_limitado(texto);  // a leading byte-order mark is skipped
  } catch (...) {
    return json::array();
  }
  std::vector<json> entradas;
  if (lido.is_array()) {
    for (const auto& e : lido) {
      if (!e.is_object()) continue;
      std::string versao = _txt(membro(e, "versao"), 20);
      if (versao.empty()) continue;
      json r = json::object();
      r["versao"] = std::move(versao);
      r["data"] = _txt(membro(e, "data"), 20);
      r["titulo"] = _txt(membro(e, "titulo"), 120);
      r["itens"] = textos(membro(e, "itens"), 240, 30);
      if (membro(e, "secoes").is_array()) {
        r["intro"] = _txt(membro(e, "intro"), 600);
        json secoes = json::array();
        const json& s = e["secoes"];
        for (std::size_t i = 0; i < s.size() && i < 6; ++i)
          if (s[i].is_object()) secoes.push_back(secao(s[i]));
        r["secoes"] = std::move(secoes);
      }
      entradas.push_back(std::move(r));
    }
  }
  try {
    std::vector<std::pair<std::array<int, 3>, std::size_t>> chaves;
    for (std::size_t i = 0; i < entradas.size(); ++i) chaves.push_back({versao_tupla(entradas[i]["versao"]), i});
    std::stable_sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<json> ordenadas;
    for (const auto& [k, i] : chaves) ordenadas.push_back(std::move(entradas[i]));
    entradas = std::move(ordenadas);
  } catch (const std::invalid_argument&) {
    // One version that cannot be read keeps the file's order.
  }
  json r = json::array();
  for (std::size_t i = 0; i < entradas.size() && i < limite; ++i) r.push_back(std::move(entradas[i]));
  return r;
}

json novidades_locais(const fs::path& base, std::size_t limite) {
  std::string texto;
  try {
    texto = nucleo::ler_bytes(base / "novidades.json", novidades_interno::MAX_NOVIDADES);
  } catch (...) {
    return json::array();
  }
  return novidades_do_texto(texto, limite);
}

}  // namespace atualizador
