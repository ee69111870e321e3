#include "principal/blocos/regras_blocos.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "principal/blocos/nomes_blocos.hpp"
#include "principal/config/jogador.hpp"
#include "nucleo/memo_fotos.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

namespace {

// The compiled `padroes_proibidos`, kept until the list changes, with the answers already given:
// every request asks about its block twice, and some sixty patterns are a lot to run each time.
struct PadroesCompilados {
  Json fonte;
  std::vector<nucleo::Regex> regex;  // only the valid ones
  mutable std::mutex m;
  mutable std::unordered_map<std::string, bool> respostas;

  bool algum_encontra(std::string_view bid) const {
    std::string chave(bid);
    {
      std::lock_guard lk(m);
      if (auto it = respostas.find(chave); it != respostas.end()) return it->second;
    }
    bool sim = false;
    for (const auto& r : regex)
      if (r.encontra(bid)) {
        sim = true;
        break;
      }
    std::lock_guard lk(m);
    // Names come from the panel and the chat too: the memory stays bounded.
    if (respostas.size() >= 4096) respostas.clear();
    respostas.emplace(std::move(chave), sim);
    return sim;
  }
};

std::mutex mutex_padroes;
std::shared_ptr<const PadroesCompilados> padroes_cache;

std::shared_ptr<const PadroesCompilados> padroes(const Json& lista) {
  {
    std::lock_guard lk(mutex_padroes);
    if (padroes_cache && padroes_cache->fonte == lista) return padroes_cache;
  }
  auto novo = std::make_shared<PadroesCompilados>();
  novo->fonte = lista;
  std::vector<std::string> avisos;
  for (const auto& p : lista) {
    if (!p.is_string()) {
      avisos.push_back("Aviso: padrão de bloco proibido ignorado (não é texto): " + p.dump());
      continue;
    }
    nucleo::Regex r(p.get<std::string>());
    if (r.valido())
      novo->regex.push_back(std::move(r));
    else
      avisos.push_back("Aviso: padrão de bloco proibido inválido ignorado: \"" + p.get<std::string>() +
                       "\" (" + r.erro() + ")");
  }
  {
    std::lock_guard lk(mutex_padroes);
    // Another thread may have compiled the same list meanwhile; then its warnings were given.
    if (padroes_cache && padroes_cache->fonte == lista) return padroes_cache;
    padroes_cache = novo;
  }
  for (const auto& a : avisos) log_blocos(a);
  return novo;
}

bool& veredicto_da_dimensao(VeredictoDims& v, std::string_view dim) {
  if (dim == "overworld") return v.overworld;
  if (dim == "nether") return v.nether;
  return v.end;
}

// The settings' `blocos_regras` when it is an object.
const Json* tabela_de_regras(const Json& cfg) {
  auto r = cfg.find(std::string_view("blocos_regras"));
  return r == cfg.end() || !r->is_object() ? nullptr : &*r;
}

// The block's own overrides in that table, when they are a record with something in it.
const Json* regras_do_bloco(const Json* tabela, std::string_view bid) {
  if (!tabela) return nullptr;
  auto e = tabela->find(std::string(bid));
  if (e == tabela->end() || !e->is_object() || e->empty()) return nullptr;
  return &*e;
}

// The default verdict, then the block's overrides that are booleans.
VeredictoDims veredicto(bool padrao, const Json* regras) {
  VeredictoDims v{padrao, padrao, padrao};
  if (regras)
    for (auto dim : DIMS) {
      auto it = regras->find(std::string(dim));
      if (it != regras->end() && it->is_boolean()) veredicto_da_dimensao(v, dim) = it->get<bool>();
    }
  return v;
}

}  // namespace

std::string_view DIM_ID(std::string_view dim) {
  if (dim == "overworld") return "minecraft:overworld";
  if (dim == "nether") return "minecraft:the_nether";
  if (dim == "end") return "minecraft:the_end";
  return {};
}
std::string_view DIM_NOME(std::string_view dim) {
  if (dim == "overworld") return "Overworld";
  if (dim == "nether") return "Nether";
  if (dim == "end") return "End";
  return {};
}

bool nunca_bloco(std::string_view bid) {
  return std::find(NUNCA_BLOCOS.begin(), NUNCA_BLOCOS.end(), bid) != NUNCA_BLOCOS.end();
}

Json VeredictoDims::json() const {
  Json j = Json::object();
  j["overworld"] = overworld;
  j["nether"] = nether;
  j["end"] = end;
  return j;
}

bool _bloqueado_padrao(const Json& cfg, std::string_view bid) {
  // Keys as views: the settings table then compares lengths before bytes (every request asks this).
  for (const auto& b : cfg.at(std::string_view("blocos_proibidos")))
    if (b.is_string() && b.get_ref<const std::string&>() == bid) return true;
  return padroes(cfg.at(std::string_view("padroes_proibidos")))->algum_encontra(bid);
}

VeredictoDims bloco_dims(const Json& cfg, std::string_view bid) {
  if (nunca_bloco(bid)) return {};
  const bool padrao = !_bloqueado_padrao(cfg, bid);
  return veredicto(padrao, regras_do_bloco(tabela_de_regras(cfg), bid));
}

bool is_blocked(const Json& cfg, std::string_view bid) {
  return bloco_dims(cfg, bid) == VeredictoDims{};
}

namespace {

// What the rules read of one settings snapshot, pointing into it (the snapshot is held, so the
// views stay valid): the forbidden names as the list walk compares them, where the patterns are,
// and the overrides. The patterns are compiled at the first name the names do not settle, as the
// list walk does.
struct TabelasDaFoto {
  std::shared_ptr<const Json> foto;
  std::unordered_set<std::string_view> nomes;
  const Json* lista_padroes = nullptr;  // none when the key is missing
  const Json* regras = nullptr;
  mutable std::mutex m;
  mutable std::shared_ptr<const PadroesCompilados> compilados;

  bool bloqueado(std::string_view bid) const {
    if (nomes.count(bid)) return true;
    if (!lista_padroes) (void)foto->at(std::string_view("padroes_proibidos"));  // raises as the walk does
    std::shared_ptr<const PadroesCompilados> p;
    {
      std::lock_guard lk(m);
      p = compilados;
    }
    if (!p) {
      // Compiled outside the lock: a faulty pattern's warning is written on the way.
      p = padroes(*lista_padroes);
      std::lock_guard lk(m);
      if (!compilados) compilados = p;
    }
    return p->algum_encontra(bid);
  }
};

// None when the settings lack the names list (or are no table): the walk then raises for the caller.
std::shared_ptr<const TabelasDaFoto> tabelas_de(const std::shared_ptr<const Json>& cfg) {
  static nucleo::MemoDeFotos<std::shared_ptr<const TabelasDaFoto>, Json> memo;
  return memo.obter(cfg, [&]() -> std::shared_ptr<const TabelasDaFoto> {
    if (!cfg->is_object()) return nullptr;
    auto lista = cfg->find(std::string_view("blocos_proibidos"));
    if (lista == cfg->end()) return nullptr;
    auto t = std::make_shared<TabelasDaFoto>();
    t->foto = cfg;
    for (const auto& b : *lista)
      if (b.is_string()) t->nomes.insert(b.get_ref<const std::string&>());
    if (auto p = cfg->find(std::string_view("padroes_proibidos")); p != cfg->end()) t->lista_padroes = &*p;
    t->regras = tabela_de_regras(*cfg);
    return t;
  });
}

}  // namespace

VeredictoDims bloco_dims(const std::shared_ptr<const Json>& cfg, std::string_view bid) {
  if (nunca_bloco(bid)) return {};
  const auto t = tabelas_de(cfg);
  if (!t) return bloco_dims(*cfg, bid);
  return veredicto(!t->bloqueado(bid), regras_do_bloco(t->regras, bid));
}

bool is_blocked(const std::shared_ptr<const Json>& cfg, std::string_view bid) {
  return bloco_dims(cfg, bid) == VeredictoDims{};
}

void bloco_definir(Json& cfg, std::string_view bid, const std::vector<std::string>& dims,
                   std::optional<bool> valor, const std::function<void(const Json&)>& salvar) {
  if (!cfg.contains("blocos_regras") || !cfg["blocos_regras"].is_object())
    cfg["blocos_regras"] = Json::object();
  Json& regras = cfg["blocos_regras"];
  const std::string chave(bid);
  Json copia = Json::object();
  if (auto it = regras.find(chave); it != regras.end() && it->is_object()) copia = *it;
  for (const auto& d : dims) {
    if (valor)
      copia[d] = *valor;
    else
      copia.erase(d);
  }
  const bool padrao = !_bloqueado_padrao(cfg, bid);
  Json fica = Json::object();
  for (const auto& [dim, v] : copia.items())
    if (!(v.is_boolean() && v.get<bool>() == padrao)) fica[dim] = v;
  if (fica.empty())
    regras.erase(chave);
  else
    regras[chave] = std::move(fica);
  if (salvar) salvar(cfg);
}

std::optional<std::string> jogador_dimensao(const Json& cfg, const EnviarComando& enviar) {
  const std::string nome = nick_para_comando(cfg.at("jogador").get<std::string>());
  std::string resposta;
  try {
    resposta = enviar("data get entity " + nome + " Dimension").value_or("");
  } catch (...) {
    resposta.clear();  // a failed first command is as good as an empty reply
  }
  static constexpr std::string_view NS = "minecraft:";
  for (auto p = resposta.find(NS); p != std::string::npos; p = resposta.find(NS, p + 1)) {
    std::string_view resto = std::string_view(resposta).substr(p + NS.size());
    if (resto.substr(0, 9) == "overworld") return "overworld";
    if (resto.substr(0, 10) == "the_nether") return "nether";
    if (resto.substr(0, 7) == "the_end") return "end";
  }
  for (auto dim : DIMS) {
    std::string r;
    try {
      r = enviar("execute in " + std::string(DIM_ID(dim)) + " if entity " + nome).value_or("");
    } catch (...) {
      return std::nullopt;
    }
    if (nucleo::minusculas(r).find("passed") != std::string::npos) return std::string(dim);
  }
  return std::nullopt;
}

}  // namespace principal
