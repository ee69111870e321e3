// The catalog of mobs, items and blocks of the actions editor.
#include "principal/acoes_editor/catalogo_acoes.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/comum/pastas.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "principal/comum/texto_de_valor.hpp"

namespace principal {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const std::array<const char*, 3> IDIOMAS = {"pt_br", "en_us", "es_es"};
// The block vocabulary's language of each column: where the program folder has no language file
// (it ships only the English one), the names the chat already knows take its place.
const std::array<const char*, 3> IDIOMAS_VOCABULARIO = {"pt", "en", "es"};

struct BlocoFixo {
  const char* id;
  std::array<const char*, 3> nomes;
};
const std::array<BlocoFixo, 3> BLOCOS_FIXOS = {{{"air", {"Ar", "Air", "Aire"}},
                                                {"water", {"Água", "Water", "Agua"}},
                                                {"lava", {"Lava", "Lava", "Lava"}}}};

const std::set<std::string> BLOCOS_TECNICOS = {
    "light",          "end_portal",    "jigsaw",           "end_gateway", "chain_command_block",
    "repeating_command_block",         "structure_block",  "structure_void", "nether_portal",
    "barrier",        "end_portal_frame", "piston_head",   "command_block",  "moving_piston"};

std::mutex& trava_catalogo() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const Json>& publicado() {
  static std::shared_ptr<const Json> c;
  return c;
}
// The vocabulary's tables the published catalog took its block names from: a new vocabulary (the
// game's own language files found, another game version) makes the next call build it again.
std::shared_ptr<const NomesPorIdioma>& vocabulario_publicado() {
  static std::shared_ptr<const NomesPorIdioma> v;
  return v;
}

Json ler_lista(const fs::path& p) { return nucleo::ler_json(nucleo::ler_texto(p)); }

// block id -> name of one language file; a missing or broken file gives none.
std::map<std::string, std::string> nomes_de_idioma(const std::string& codigo) {
  std::map<std::string, std::string> r;
  try {
    Json j = ler_lista(BASE_DIR / ("blocos_" + codigo + "_1.20.1.json"));
    if (!j.is_object()) return r;
    const std::string prefixo = "block.minecraft.";
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key().compare(0, prefixo.size(), prefixo) != 0) continue;
      r[it.key().substr(it.key().rfind('.') + 1)] = texto_python(it.value());
    }
  } catch (...) {
    r.clear();
  }
  return r;
}

void ordenar(Json& lista) {
  std::vector<std::pair<std::string, Json>> itens;
  for (auto& e : lista) itens.emplace_back(norm(e[1].get<std::string>()), std::move(e));
  std::stable_sort(itens.begin(), itens.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  lista = Json::array();
  for (auto& par : itens) lista.push_back(std::move(par.second));
}

Json montar_catalogo(const std::optional<fs::path>& arquivo_itens, const NomesPorIdioma* vocabulario) {
  Json mobs_j = ler_lista(BASE_DIR / "programa" / "mobs_mc.json");
  if (!mobs_j.is_object()) throw std::runtime_error("mobs_mc.json não é um objeto");
  auto cat = programa::drops_logica::carregar_catalogo(arquivo_itens);
  std::array<std::map<std::string, std::string>, 3> idiomas;
  for (std::size_t i = 0; i < IDIOMAS.size(); ++i) {
    idiomas[i] = nomes_de_idioma(IDIOMAS[i]);
    if (!idiomas[i].empty() || !vocabulario) continue;
    if (auto t = vocabulario->find(IDIOMAS_VOCABULARIO[i]); t != vocabulario->end())
      for (const auto& [id, nome] : t->second) idiomas[i].emplace(id, nome);
  }
  Json blocos_j = ler_lista(BASE_DIR / "programa" / "blocos_mc.json");
  if (!blocos_j.is_array()) throw std::runtime_error("blocos_mc.json não é uma lista");
  // File order, repeats dropped: a stable order where the set's own would be arbitrary.
  std::vector<std::string> ids;
  std::set<std::string> vistos;
  auto por = [&](const std::string& id) {
    if (vistos.insert(id).second) ids.push_back(id);
  };
  for (const auto& b : blocos_j) {
    if (b.is_array() || b.is_object()) throw std::runtime_error("blocos_mc.json tem um item que não é um id");
    por(texto_python(b));
  }
  for (const auto& f : BLOCOS_FIXOS) por(f.id);
  Json mobs = Json::array(), itens = Json::array(), blocos = Json::array();
  for (auto it = mobs_j.begin(); it != mobs_j.end(); ++it) {
    const Json& v = it.value();
    if (!v.is_object() || !v.contains("nomes") || !v["nomes"].is_array() || v["nomes"].size() < 3)
      throw std::runtime_error("mobs_mc.json: o mob " + it.key() + " não tem três nomes");
    const Json& n = v["nomes"];
    mobs.push_back(Json::array({it.key(), texto_python(n[1]), texto_python(n[0]), texto_python(n[2])}));
  }
  for (const auto& registro : cat->itens()) {
    const std::string& id = registro.first;
    if (cat->proibido(id)) continue;
    itens.push_back(Json::array({id, cat->nome(id, "pt"), cat->nome(id, "en"), cat->nome(id, "es")}));
  }
  for (const auto& id : ids) {
    if (BLOCOS_TECNICOS.count(id)) continue;
    Json e = Json::array({id});
    for (std::size_t i = 0; i < IDIOMAS.size(); ++i) {
      const BlocoFixo* fixo = nullptr;
      for (const auto& f : BLOCOS_FIXOS)
        if (id == f.id) fixo = &f;
      auto achado = idiomas[i].find(id);
      if (fixo) e.push_back(fixo->nomes[i]);
      else if (achado != idiomas[i].end() && !achado->second.empty()) e.push_back(achado->second);
      else {
        std::string n = id;
        std::replace(n.begin(), n.end(), '_', ' ');
        e.push_back(n);
      }
    }
    blocos.push_back(std::move(e));
  }
  ordenar(mobs);
  ordenar(itens);
  ordenar(blocos);
  return Json{{"mobs", std::move(mobs)}, {"itens", std::move(itens)}, {"blocos", std::move(blocos)}};
}

}  // namespace

std::shared_ptr<const Json> catalogo_acoes_montado(const std::optional<fs::path>& itens) {
  const std::shared_ptr<const NomesPorIdioma> vocabulario = nomes_idiomas();
  {
    std::lock_guard<std::mutex> g(trava_catalogo());
    if (publicado() && vocabulario_publicado() == vocabulario) return publicado();
  }
  // Built outside the lock; the first finished build for this vocabulary is published and kept.
  auto novo = std::make_shared<const Json>(montar_catalogo(itens, vocabulario.get()));
  std::lock_guard<std::mutex> g(trava_catalogo());
  if (!publicado() || vocabulario_publicado() != vocabulario) {
    publicado() = std::move(novo);
    vocabulario_publicado() = vocabulario;
  }
  return publicado();
}

void _catalogo_acoes_zerar() {
  std::lock_guard<std::mutex> g(trava_catalogo());
  publicado().reset();
  vocabulario_publicado().reset();
}

}  // namespace principal
