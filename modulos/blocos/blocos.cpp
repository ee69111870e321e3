// The block list: block state and counts, the search, the panel routes and the module card.
#include "modulos/blocos/blocos.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "nucleo/texto.hpp"
#include "programa/dados/config_padrao.hpp"

namespace modulos::blocos {

namespace {

// The record a snapshot points at, or an empty one. A reference either way: `x ? *x : json::object()`
// copies the whole record into a temporary.
const json& ou_vazio(const std::shared_ptr<const json>& x) {
  // The static outlives the call, so the reference for an empty pointer stays valid; the other one
  // lives only as long as the snapshot behind `x`.
  static const json vazio = json::object();
  return x ? *x : vazio;
}

// A missing key, a value that is no object and a `c` that is no object all read as an empty
// object, so callers can chain `contains` or `value` without checks. The reference points into `c`
// and must not outlive it.
const json& objeto_em(const json& c, const char* chave) {
  static const json vazio = json::object();
  if (!c.is_object()) return vazio;
  auto it = c.find(chave);
  return it != c.end() && it->is_object() ? *it : vazio;
}

// The same value with every map's keys sorted (the signature must not depend on edit order).
nlohmann::json ordenado(const json& v) {
  if (v.is_object()) {
    nlohmann::json r = nlohmann::json::object();
    for (auto it = v.begin(); it != v.end(); ++it) r[it.key()] = ordenado(it.value());
    return r;
  }
  // Only map keys are sorted. A list keeps its order, so the same entries in another order give
  // another signature.
  if (v.is_array()) {
    nlohmann::json r = nlohmann::json::array();
    for (const auto& x : v) r.push_back(ordenado(x));
    return r;
  }
  // A plain value crosses from one JSON type to the other through its text.
  return nlohmann::json::parse(v.dump());
}

// The same four keys as a real count, so the list route's answer keeps its shape before the
// program is ready.
json contagens_vazias() { return {{"todos", 0}, {"ativos", 0}, {"desativados", 0}, {"meus", 0}}; }

bool eh_filtro(std::string_view f) { return std::find(FILTROS.begin(), FILTROS.end(), f) != FILTROS.end(); }

// A query argument by the list route's rule: the first value, or the default when none or empty.
std::string arg(const Consulta& c, const std::string& nome, const std::string& padrao) {
  auto it = c.find(nome);
  if (it == c.end() || it->second.empty() || it->second.front().empty()) return padrao;
  return it->second.front();
}

// An optional sign and decimal digits, blanks around allowed; anything else is none.
std::optional<long long> inteiro(std::string_view t) {
  const std::string s = nucleo::strip(t);
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  // A lone sign has no digits left and is refused. The limit of 12 digits keeps `stoll` below from
  // overflowing.
  if (i >= s.size() || s.size() - i > 12) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  return std::stoll(s);
}

json recusa(const std::string& msg) { return {{"ok", false}, {"erro", msg}}; }

const std::string NAO_PRONTO = "O programa ainda está abrindo.";

}  // namespace

Info INFO() {
  return {"blocos", "Lista de blocos", "1.00",
          "Pesquisa todos os blocos do Minecraft (pt, en, es, com ou sem acento) e ativa ou desativa cada um.", false};
}

Definicao definicao() {
  return {"blocos", INFO,
          [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

bool _tem(std::string_view palavra, std::string_view texto) {
  // A match anywhere in the text counts, also inside a word. A word of more than 3 bytes ending in
  // "s" is tried again without it, so "pedras" finds "pedra", while "gas" is only looked up as it
  // stands.
  if (texto.find(palavra) != std::string_view::npos) return true;
  if (palavra.size() > 3 && palavra.back() == 's')
    return texto.find(palavra.substr(0, palavra.size() - 1)) != std::string_view::npos;
  return false;
}

// ---- rules and counts -----------------------------------------------------------------------------

std::optional<PonteBlocos> Modulo::_p() const {
  // Asked anew on each call, because the bridge carries a snapshot of the settings: after a save,
  // a second call is what brings the new rules. None when the service is not registered or is
  // empty, which the routes report as not ready.
  const auto* f = ctx_.servicos.achar<ServicoPonteBlocos>("blocos_ponte");
  if (!f || !*f) return std::nullopt;
  return (*f)();
}

EstadoBloco Modulo::_estado_bloco(const PonteBlocos& p, const json& cfg, const std::string& bid) const {
  EstadoBloco e;
  e.fixo = std::find(p.nunca.begin(), p.nunca.end(), bid) != p.nunca.end();
  const json d = p.dims(cfg, bid);
  e.dims = json::object();
  int n = 0;
  for (auto dim : DIMS) {
    const std::string k(dim);
    // A dimension that is missing or not a boolean counts as off.
    const bool v = d.is_object() && d.contains(k) && d[k].is_boolean() && d[k].get<bool>();
    e.dims[k] = v;
    n += v;
  }
  // All three dimensions make "on", one or two "parcial", none "off". The 3 is tied to the length
  // of `DIMS` and must change with it.
  e.estado = n == 3 ? "on" : n > 0 ? "parcial" : "off";
  // Having a rule of its own is enough, even when that rule says the same as the default.
  e.custom = objeto_em(cfg, "blocos_regras").contains(bid);
  e.padrao_ativo = !p.bloqueado_padrao(cfg, bid);
  return e;
}

json Modulo::_textos(const PonteBlocos& p, const std::string& bid) const {
  json r = json::object();
  const json& idiomas = ou_vazio(p.idiomas);
  for (auto l : LANGS) {
    const std::string k(l);
    // A language without a usable name is left out instead of being sent empty, so the panel can't
    // count on every key but "pt", which is filled in below: from the names table, else with the
    // id itself.
    if (!idiomas.is_object() || !idiomas.contains(k) || !idiomas[k].is_object()) continue;
    const json& tabela = idiomas[k];
    auto it = tabela.find(bid);
    if (it == tabela.end() || !it->is_string() || it->get<std::string>().empty()) continue;
    r[k] = *it;
  }
  if (!r.contains("pt")) {
    std::string pt = bid;
    if (p.names && p.names->is_object()) {
      auto it = p.names->find(bid);
      if (it != p.names->end() && it->is_string() && !it->get<std::string>().empty()) pt = it->get<std::string>();
    }
    r["pt"] = pt;
  }
  return r;
}

std::optional<std::string> Modulo::_assinatura(const PonteBlocos& p) const {
  try {
    const json& c = ou_vazio(p.cfg);
    auto lista = [&](const char* k) {
      auto it = c.is_object() ? c.find(k) : c.end();
      return it != c.end() && it->is_array() ? *it : json::array();
    };
    // Everything the cached counts are keyed on: the rules, the two forbidden lists and how many
    // names there are. A new setting that changes a block's state has to be added here, or the old
    // counts would go on being served.
    json a = json::array({objeto_em(c, "blocos_regras"), lista("blocos_proibidos"), lista("padroes_proibidos"),
                          p.names && p.names->is_object() ? p.names->size() : 0});
    return ordenado(a).dump();
  } catch (...) {
    // No signature means no cache hit: the counts are then made again instead of failing here.
    return std::nullopt;
  }
}

json Modulo::_contagens(const PonteBlocos& p) {
  // The same settings snapshot and the same names give the same signature: the panel asks every
  // second, and the signature alone copies and sorts the rules.
  return contagens_rapidas_.obter(p.cfg, p.names, [&] { return _contagens_por_assinatura(p); });
}

// The second, slower cache, reached when the snapshot or the names changed. A save that touched
// only unrelated settings gives the same signature and ends here without walking the blocks.
json Modulo::_contagens_por_assinatura(const PonteBlocos& p) {
  const auto ass = _assinatura(p);
  {
    // The lock covers only the look-up and the store, not the count between them. Two threads may
    // therefore count at once, and the later store stays.
    std::lock_guard g(trava_);
    if (ass && cache_ && cache_->first == ass) return cache_->second;
  }
  const json& c = ou_vazio(p.cfg);
  const json& regras = objeto_em(c, "blocos_regras");
  long long ativos = 0, desativados = 0, meus = 0;
  // Only named blocks are counted, so a rule for an unknown id does not enter `meus`. A partly
  // active block counts as active: with 5 on, 2 partial and 3 off, `ativos` is 7 and `desativados`
  // 3.
  if (p.names && p.names->is_object())
    for (auto it = p.names->begin(); it != p.names->end(); ++it) {
      const EstadoBloco e = _estado_bloco(p, c, it.key());
      (e.estado == "off" ? desativados : ativos) += 1;
      if (regras.contains(it.key())) ++meus;
    }
  contagens_feitas.fetch_add(1);
  json r = {{"todos", ativos + desativados}, {"ativos", ativos}, {"desativados", desativados}, {"meus", meus}};
  std::lock_guard g(trava_);
  cache_ = std::pair(ass, r);
  return r;
}

// ---- search -----------------------------------------------------------------------------------------

std::vector<std::string> Modulo::buscar(const PonteBlocos& p, std::string_view q, std::string_view filtro) {
  // Query and names go through the same `norm`, which is what makes them comparable. Each block
  // that matches gets a sort key, and the filter is applied after sorting.
  const std::string qn = p.norm(q);
  const auto palavras = nucleo::split(qn);
  using Chave = std::tuple<int, std::size_t, std::string>;
  std::vector<std::pair<Chave, std::string>> achados;
  const json& c = ou_vazio(p.cfg);
  if (p.names && p.names->is_object())
    for (auto it = p.names->begin(); it != p.names->end(); ++it) {
      const std::string& bid = it.key();
      const json nomes = _textos(p, bid);
      // With nothing to search for, every block is taken and the equal first two parts of the key
      // leave the Portuguese name to decide the order.
      if (palavras.empty()) {
        achados.push_back({{0, 0, p.norm(nomes.value("pt", bid))}, bid});
        continue;
      }
      std::vector<std::string> textos;
      for (auto n = nomes.begin(); n != nomes.end(); ++n)
        if (auto t = p.norm(n->is_string() ? n->get<std::string>() : ""); !t.empty()) textos.push_back(std::move(t));
      // The id is searched as words too: "grass_block" is found by "grass block".
      std::string id = bid;
      std::replace(id.begin(), id.end(), '_', ' ');
      if (auto t = p.norm(id); !t.empty()) textos.push_back(std::move(t));
      std::string junto;
      // All the names are joined before the words are looked up, so each word may come from a
      // different language or from the id.
      for (const auto& t : textos) junto += (junto.empty() ? "" : " ") + t;
      if (!std::all_of(palavras.begin(), palavras.end(), [&](const std::string& w) { return _tem(w, junto); }))
        continue;
      // Best rank over all texts, lower first. For "stone": the text "stone" gives 0, "stone
      // bricks" 1, "end stone" 2 and "cobblestone" stays at 3. A query of several words can't
      // start a single word, so it never gets 2.
      int rank = 3;
      for (const auto& t : textos) {
        if (t == qn) {
          rank = 0;
        } else if (t.rfind(qn, 0) == 0) {
          rank = std::min(rank, 1);
        } else {
          for (const auto& w : nucleo::split(t))
            if (w.rfind(qn, 0) == 0) rank = std::min(rank, 2);
        }
      }
      const std::string primeiro = textos.empty() ? "" : textos.front();
      // Within a rank the shorter first text comes first, then the alphabet.
      achados.push_back({{rank, primeiro.size(), primeiro}, bid});
    }
  // The id closes the comparison, so equal names still have one fixed order and the pages, each
  // from a search of its own, fit together.
  std::sort(achados.begin(), achados.end());
  std::vector<std::string> r;
  const json& regras = objeto_em(c, "blocos_regras");
  for (auto& [chave, bid] : achados) {
    if (filtro != "todos") {
      if (filtro == "meus") {
        if (!regras.contains(bid)) continue;
      } else if (filtro == "ativos" || filtro == "desativados") {
        const bool off = _estado_bloco(p, c, bid).estado == "off";
        // Drops off blocks under "ativos" and the others under "desativados"; partly active ones
        // stay with the active.
        if ((filtro == "ativos") == off) continue;
      } else {
        continue;
      }
    }
    r.push_back(std::move(bid));
  }
  return r;
}

json Modulo::_item(const PonteBlocos& p, const std::string& bid) const {
  const EstadoBloco e = _estado_bloco(p, ou_vazio(p.cfg), bid);
  return {{"id", bid},         {"nomes", _textos(p, bid)}, {"estado", e.estado},
          {"dims", e.dims},    {"fixo", e.fixo},           {"custom", e.custom},
          {"padrao_ativo", e.padrao_ativo}};
}

bool Modulo::_aplicar(const PonteBlocos& p, json& cfg, const std::string& bid, std::optional<bool> ativo,
                      const std::vector<std::string>& dims) const {
  // Checked here as well as in the "definir" route, since a batch reaches this point with ids
  // nobody has checked: they are skipped and count as unchanged.
  if (std::find(p.nunca.begin(), p.nunca.end(), bid) != p.nunca.end()) return false;
  if (!p.names || !p.names->is_object() || !p.names->contains(bid)) return false;
  // A copy, not a reference: `definir_em` edits `cfg` in place, and the comparison below needs the
  // rule as it was.
  const json antes = objeto_em(cfg, "blocos_regras").value(bid, json());
  p.definir_em(cfg, bid, dims, ativo);
  return objeto_em(cfg, "blocos_regras").value(bid, json()) != antes;
}

// ---- routes -----------------------------------------------------------------------------------------

std::optional<json> Modulo::estado() {
  auto p = _p();
  if (!p) return json{{"pronto", false}};
  try {
    const json c = _contagens(*p);
    return json{{"pronto", true}, {"total", c["todos"]}, {"desativados", c["desativados"]}, {"meus", c["meus"]}};
  } catch (...) {
    falha_do_modulo();
    return json{{"pronto", false}};
  }
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta& consulta) {
  if (caminho != "lista") return std::nullopt;
  auto p = _p();
  if (!p) return json{{"ok", false}, {"itens", json::array()}, {"total", 0}, {"cont", contagens_vazias()}};
  const std::string q = nucleo::cortar(arg(consulta, "q", ""), 60);
  std::string filtro = arg(consulta, "filtro", "todos");
  if (!eh_filtro(filtro)) filtro = "todos";
  long long pagina = inteiro(arg(consulta, "pagina", "0")).value_or(0);
  // Text that is no number gives page 0, "-3" gives 0 and "250" gives 100. The lower bound matters
  // for the cast to an unsigned type below.
  pagina = std::clamp(pagina, 0LL, 100LL);
  const auto ids = buscar(*p, q, filtro);
  json itens = json::array();
  // A page past the end yields no items, while `total` still tells how many blocks were found.
  for (std::size_t i = static_cast<std::size_t>(pagina) * TAM_PAGINA;
       i < static_cast<std::size_t>(pagina + 1) * TAM_PAGINA && i < ids.size(); ++i)
    itens.push_back(_item(*p, ids[i]));
  json idiomas = json::array();
  for (const auto& l : p->idiomas_ativos ? p->idiomas_ativos() : std::vector<std::string>{"pt", "en", "es"})
    idiomas.push_back(l);
  return json{{"ok", true},    {"q", q},          {"filtro", filtro},
              {"pagina", pagina}, {"tam", TAM_PAGINA}, {"total", ids.size()},
              {"itens", std::move(itens)}, {"cont", _contagens(*p)}, {"idiomas", std::move(idiomas)}};
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_) {
  // A body that is no object is read as an empty one, because `value` throws on other types.
  const json corpo = corpo_.is_object() ? corpo_ : json::object();
  if (caminho != "definir" && caminho != "lote" && caminho != "padrao") return std::nullopt;
  auto p = _p();
  if (!p || !p->definir_em) return recusa(NAO_PRONTO);
  // False only for a value of the wrong type. Missing or null is accepted and leaves `ativo`
  // unset, a third case handed on to `definir_em`.
  auto ativo_de = [&](std::optional<bool>& ativo) {
    const json a = corpo.value("ativo", json());
    if (a.is_null()) return true;
    if (!a.is_boolean()) return false;
    ativo = a.get<bool>();
    return true;
  };
  const std::vector<std::string> todas(DIMS.begin(), DIMS.end());

  if (caminho == "definir") {
    const json id = corpo.value("id", json());
    if (!id.is_string() || id.get<std::string>().empty() || !p->names || !p->names->contains(id.get<std::string>()))
      return recusa("Esse bloco não existe.");
    const std::string bid = id.get<std::string>();
    if (std::find(p->nunca.begin(), p->nunca.end(), bid) != p->nunca.end())
      return recusa("Esse bloco nunca pode ser ativado (quebraria o jogo).");
    std::optional<bool> ativo;
    if (!ativo_de(ativo)) return recusa("Valor inválido.");
    std::vector<std::string> dims = todas;
    const json d = corpo.value("dimensoes", json());
    // Without "dimensoes" the edit covers all dimensions. An empty list or one unknown name
    // refuses the whole request before anything is saved.
    if (!d.is_null()) {
      if (!d.is_array() || d.empty()) return recusa("Dimensão inválida.");
      dims.clear();
      for (const auto& x : d) {
        if (!x.is_string() || std::find(DIMS.begin(), DIMS.end(), x.get<std::string>()) == DIMS.end())
          return recusa("Dimensão inválida.");
        dims.push_back(x.get<std::string>());
      }
    }
    // One edit, then the save (also when nothing changed).
    ctx_.gravar_config([&](json& c) { _aplicar(*p, c, bid, ativo, dims); });
    // `p` still holds the settings from before the save, so the item and counts are read from a
    // fresh bridge.
    auto depois = _p();
    if (!depois) return recusa(NAO_PRONTO);
    return json{{"ok", true}, {"item", _item(*depois, bid)}, {"cont", _contagens(*depois)}};
  }

  if (caminho == "lote") {
    std::optional<bool> ativo;
    if (!ativo_de(ativo)) return recusa("Valor inválido.");
    json lote;
    const json busca = corpo.value("busca", json());
    // A search is run again here and covers all its pages, not just the one on screen; "ids" is
    // read only when there is no search object.
    if (busca.is_object()) {
      const json f = busca.value("filtro", json());
      const std::string filtro = f.is_string() && eh_filtro(f.get<std::string>()) ? f.get<std::string>() : "todos";
      const json qv = busca.value("q", json());
      const std::string q = nucleo::cortar(qv.is_null() ? "" : qv.is_string() ? qv.get<std::string>() : qv.dump(), 60);
      lote = json::array();
      for (auto& bid : buscar(*p, q, filtro)) lote.push_back(std::move(bid));
    } else {
      lote = corpo.value("ids", json());
    }
    // The limit is applied before duplicates are dropped, and a batch that is too large is refused
    // whole, never cut.
    const bool bom = lote.is_array() && !lote.empty() && lote.size() <= MAX_LOTE &&
                     std::all_of(lote.begin(), lote.end(), [](const json& x) { return x.is_string(); });
    if (!bom) return recusa("Escolha de 1 a " + std::to_string(MAX_LOTE) + " blocos (refine a pesquisa).");
    std::vector<std::string> ids;
    // Repeated ids are applied once, in order of first appearance. `total` still counts them: a,
    // a, b gives 3, with `n` at most 2.
    std::set<std::string> vistos;
    for (const auto& x : lote)
      if (vistos.insert(x.get<std::string>()).second) ids.push_back(x.get<std::string>());
    // A dry run on a copy tells whether anything changes: no change, no edit and no save.
    json copia = p->cfg ? *p->cfg : json::object();
    long long n = 0;
    for (const auto& bid : ids) n += _aplicar(*p, copia, bid, ativo, todas);
    if (n > 0) {
      ctx_.gravar_config([&](json& c) {
        // Restarted so the dry run's tally is not added in; the answer reports what this edit
        // changed in the settings being saved.
        n = 0;
        for (const auto& bid : ids) n += _aplicar(*p, c, bid, ativo, todas);
      });
      if (auto depois = _p()) p = std::move(depois);
    }
    return json{{"ok", true}, {"n", n}, {"total", lote.size()}, {"cont", _contagens(*p)}};
  }

  // "padrao": the rules that come with the program, whole.
  const json& padrao = programa::DEFAULT_CONFIG();
  const json regras = objeto_em(padrao, "blocos_regras");
  // Replaces the whole map, so the user's own rules go too; the forbidden lists are left as they
  // are.
  ctx_.gravar_config([&](json& c) { c["blocos_regras"] = regras; });
  auto depois = _p();
  if (!depois) return recusa(NAO_PRONTO);
  return json{{"ok", true}, {"cont", _contagens(*depois)}};
}

}  // namespace modulos::blocos
