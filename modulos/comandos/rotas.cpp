// The Commands mode's panel: its state, its lists, its routes and the console word "comandoteste".
#include <cmath>

#include "modulos/comandos/comandos.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos::comandos {

using modo_fila::agora;
using modo_fila::texto_campo;

namespace {

// A query parameter's first value, or `padrao`.
std::string arg(const Consulta& c, const std::string& nome, const std::string& padrao) {
  auto it = c.find(nome);
  // The second test is for an empty list of values, not an empty text: a parameter sent with no
  // text comes back as "", so an empty "tipo" is refused instead of becoming "mobs".
  if (it == c.end() || it->second.empty()) return padrao;
  return it->second.front();
}

long long inteiro_limitado(const json& v, double mn, double mx, double padrao) {
  // Clamping comes before the cast, so a huge number or NaN cannot overflow the integer. The
  // fraction is then cut: 12.9 gives 12.
  return static_cast<long long>(std::trunc(_limitar(v, mn, mx, padrao)));
}

// An id of a "ligar" list as text: absent, empty, zero or false give "".
std::string id_texto(const json& v) {
  // Other values become their JSON text: 7 gives "7" and true gives "true". The result is only a
  // candidate; the "ligar" route still looks it up among the valid ids.
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return "";
  if (v.is_number() && v.get<double>() == 0.0) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

json erro(const std::string& msg) { return {{"ok", false}, {"erro", msg}}; }

}  // namespace

json _filtrar(const json& linhas, std::string_view q, std::string_view filtro) {
  // An empty query skips the text test and leaves only the on/off filter. The query and the name
  // are normalised alike; the id only has its underscores turned into blanks, so "iron_golem" is
  // searched as "iron golem".
  const std::string qn = programa::drops_logica::norm(q);
  json r = json::array();
  if (!linhas.is_array()) return r;
  for (const auto& l : linhas) {
    if (!qn.empty()) {
      std::string id = texto_campo(l, "id");
      std::replace(id.begin(), id.end(), '_', ' ');
      const std::string nome = programa::drops_logica::norm(texto_campo(l, "nome"));
      if (nome.find(qn) == std::string::npos && id.find(qn) == std::string::npos) continue;
    }
    // Only the JSON value true counts as on; 1 or "true" would be off. The object test comes first
    // because value() throws on anything else.
    const bool lig = l.is_object() && l.value("ligado", json(false)) == true;
    if (filtro == "ligados" && !lig) continue;
    if (filtro == "desligados" && lig) continue;
    r.push_back(l);
  }
  return r;
}

// Three rows of which one is on give [1, 3]; anything but a list gives [0, 0].
json _contar(const json& linhas) {
  long long on = 0, n = 0;
  if (linhas.is_array())
    for (const auto& l : linhas) {
      ++n;
      if (l.is_object() && l.value("ligado", json(false)) == true) ++on;
    }
  return json::array({on, n});
}

// The same [on, total] pair from a ready count, so the panel reads the four kinds alike although
// only the commands are counted from a list.
json _contar(const cl::Contagem& c) { return json::array({c.ligados, c.total}); }

// ---- the panel's views ----------------------------------------------------------------------------

json Modulo::_cfg_painel() const {
  // One snapshot serves the limits and the type switches, so the answer cannot mix old and new
  // settings.
  const cl::Estado est = _estado_cfg();
  json r = json::object();
  for (const auto& l : LIMITES)
    r[std::string(l.campo)] = est.num(l.chave, static_cast<std::int64_t>(l.mn), static_cast<std::int64_t>(l.mx));
  // Turns the list of types that are on into one true or false per known type, so the panel also
  // learns which are off.
  const auto ligados = est.tipos_ligados();
  json tipos = json::object();
  for (const auto& t : cl::TIPOS)
    tipos[std::string(t.chave)] = std::find(ligados.begin(), ligados.end(), t.chave) != ligados.end();
  r["tipos"] = std::move(tipos);
  json padroes = json::object();
  for (const auto& d : cl::DEFAULTS) padroes[std::string(d.chave)] = d.valor;
  r["padroes"] = std::move(padroes);
  return r;
}

json Modulo::_lista(std::string_view tipo) {
  // Any word other than the three tested below gives the command list, so the routes check
  // tipo_valido before calling.
  const cl::Estado est = _estado_cfg();
  if (tipo == "mobs") {
    auto cm = cat_mobs();
    return cl::lista_mobs(est, cm.get());
  }
  if (tipo == "itens") {
    auto ci = cat_itens();
    return cl::lista_itens(est, ci.get());
  }
  if (tipo == "efeitos") return cl::lista_efeitos(est);
  return cl::lista_comandos(est);
}

std::set<std::string> Modulo::_validos(std::string_view tipo) {
  // The "ligar" and "tudo" routes write only ids found here, which keeps unknown ones out of the
  // settings. Mobs and items need their catalogue, so a failed load throws out of this call. Any
  // other word is treated as items.
  std::set<std::string> r;
  if (tipo == "comandos") {
    for (const auto& c : cl::COMANDOS) r.emplace(c.chave);
  } else if (tipo == "efeitos") {
    for (const auto& e : cl::EFEITOS) r.emplace(e.id);
  } else if (tipo == "mobs") {
    auto cm = cat_mobs();
    for (const auto& [id, nomes] : cm->itens()) r.insert(id);
  } else {
    auto ci = cat_itens();
    for (const auto& [id, nomes] : ci->itens()) r.insert(id);
  }
  return r;
}

std::optional<json> Modulo::estado() {
  // 1: copies under the lock, bounded.
  double t = 0.0;
  json filav = json::array();
  std::size_t n_fila = 0;
  Status s;
  {
    // The queue, the status and `t` are taken under one lock so that they belong to the same
    // moment; the wait shown is later worked out from this `t`.
    std::lock_guard g(fila.lock);
    t = agora();
    std::tie(filav, n_fila) = fila.para_painel(true);
    s.proximo_em = st_.proximo_em;
    s.ultimo = st_.ultimo;
    // The panel shows 8 of the 12 kept. versao_estado compares the same 8, so the two numbers must
    // change together.
    for (std::size_t i = 0; i < st_.recentes.size() && i < 8; ++i) s.recentes.push_back(st_.recentes[i]);
    s.ultimo_erro = st_.ultimo_erro;
    s.total = st_.total;
  }
  // 2-3: the lists, without the lock.
  const bool lig = ligado();
  // The command list and the counts follow from the settings and the catalogues alone: worked out
  // again only when one of them is new (the panel asks every second; the item count walks the
  // whole catalogue).
  const Foto f = ctx_.cfg();
  auto cm = cat_mobs();
  auto ci = cat_itens();
  auto [cmds, contagem] = listas_painel_.obter(f, cm, ci, [&] {
    const cl::Estado est(f);  // no settings: an empty table
    json lista = cl::lista_comandos(est);
    json cont = {{"comandos", _contar(lista)},
                 {"mobs", _contar(cl::contar_mobs(est, cm.get()))},
                 {"itens", _contar(cl::contar_itens(est, ci.get()))},
                 {"efeitos", _contar(cl::contar_efeitos(est))}};
    return std::pair(std::move(lista), std::move(cont));
  });
  json recentes = json::array();
  // Moves out of the local copy, not out of st_, so no lock is needed.
  for (auto& r : s.recentes) recentes.push_back(std::move(r));
  // "espera" never goes below zero: with proximo_em 105.26 and t 100 it shows 5.3, and once the
  // time has passed it shows 0.
  return json{{"ligado", lig},
              {"fila", std::move(filav)},
              {"n_fila", n_fila},
              {"espera", nucleo::arredondar(std::max(0.0, s.proximo_em - t), 1)},
              {"ultimo", s.ultimo ? *s.ultimo : json()},
              {"recentes", std::move(recentes)},
              {"erro", s.ultimo_erro},
              {"total", s.total},
              {"cfg", _cfg_painel()},
              {"comandos", std::move(cmds)},
              {"contagem", std::move(contagem)}};
}

std::optional<std::uint64_t> Modulo::versao_estado() {
  // The settings and catalogues are fetched before the lock, so a slow first load does not hold up
  // the queue.
  const Foto f = ctx_.cfg();
  auto cm = cat_mobs();
  auto ci = cat_itens();
  std::lock_guard g(fila.lock);
  // A waiting request or the pause after one makes the state move with the clock (its wait):
  // asked at every build meanwhile.
  if (!fila.vazia() || st_.proximo_em > agora()) return std::nullopt;
  std::vector<json> recentes(st_.recentes.begin(),
                             st_.recentes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(8, st_.recentes.size())));
  // With nothing waiting, the queue, its size and the wait are constant, and the other fields of
  // estado() follow from these inputs. A new field there that depends on something else must be
  // added to this key, or the panel would keep showing the old state.
  return versao_.de({f, std::move(cm), std::move(ci), st_.total, st_.ultimo_erro, st_.ultimo, std::move(recentes)});
}

// ---- routes ---------------------------------------------------------------------------------------

std::optional<json> Modulo::api(const std::string& caminho, const Consulta& consulta) {
  if (caminho == "estado") {
    json r = *estado();
    r["ok"] = true;
    return r;
  }
  // An empty optional says the path is not one of this module's, unlike erro(), which answers a
  // known path with a refusal.
  if (caminho != "lista") return std::nullopt;
  const std::string tipo = arg(consulta, "tipo", "mobs");
  if (!tipo_valido(tipo)) return erro("tipo inválido");
  const std::string q = arg(consulta, "q", "");
  const std::string filtro = arg(consulta, "filtro", "");
  // The bounds, page up to 10000 and size from 10 to 400, also keep the products in the loop below
  // far from overflow.
  const long long pagina = inteiro_limitado(json(arg(consulta, "pagina", "0")), 0, 10000, 0);
  const long long tam = inteiro_limitado(json(arg(consulta, "tam", "120")), 10, 400, 120);
  json linhas = _filtrar(_lista(tipo), q, filtro);
  json itens = json::array();
  // Counted after the filter and before the paging, so the panel can work out how many pages there
  // are.
  const auto total = static_cast<long long>(linhas.size());
  // Page 2 of size 120 covers rows 240 to 359; with 300 rows it stops at 299. A page past the end
  // gives an empty list, not an error.
  for (long long i = pagina * tam; i < (pagina + 1) * tam && i < total; ++i)
    itens.push_back(std::move(linhas[static_cast<std::size_t>(i)]));
  return json{{"ok", true}, {"tipo", tipo}, {"total", total}, {"pagina", pagina}, {"tam", tam}, {"itens", std::move(itens)}};
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_) {
  // A body that is not an object becomes an empty one, because the value() calls below would throw
  // on it.
  const json corpo = corpo_.is_object() ? corpo_ : json::object();
  if (caminho == "config") {
    // Only the fields present in the body are written, so the panel can send a single limit
    // without touching the rest.
    ctx_.gravar_config([&](json& c) {
      for (const auto& l : LIMITES) {
        auto it = corpo.find(std::string(l.campo));
        if (it != corpo.end()) c[std::string(l.chave)] = inteiro_limitado(*it, l.mn, l.mx, l.padrao);
      }
      auto tp = corpo.find("tipos");
      if (tp != corpo.end() && tp->is_object()) {
        // Starts from the stored map so that types the body does not name keep their switch; a
        // stored value that is not an object is replaced by a new map.
        json atual = c.is_object() && c.contains("comandos_tipos") && c["comandos_tipos"].is_object()
                         ? c["comandos_tipos"]
                         : json::object();
        for (const auto& t : cl::TIPOS) {
          auto v = tp->find(std::string(t.chave));
          if (v != tp->end()) atual[std::string(t.chave)] = _bool(*v);
        }
        c["comandos_tipos"] = std::move(atual);
      }
    });
    return json{{"ok", true}, {"cfg", _cfg_painel()}};
  }
  if (caminho == "ligar") {
    const std::string tipo = texto_campo(corpo, "tipo");
    if (!tipo_valido(tipo)) return erro("tipo inválido");
    json ids = json::array();
    // Three ways to name the ids, in this order: the filter, a list, a single id. The filter is
    // run again here over the whole list, so it reaches the rows on every page and not just those
    // on screen.
    if (_bool(corpo.value("filtrados", json()))) {
      for (const auto& l : _filtrar(_lista(tipo), nucleo::cortar(texto_campo(corpo, "q"), 60), texto_campo(corpo, "filtro")))
        ids.push_back(l.value("id", json()));
    } else if (corpo.contains("ids") && corpo["ids"].is_array()) {
      ids = corpo["ids"];
    } else {
      ids.push_back(corpo.value("id", json()));
    }
    // Worked out before the settings are opened for writing, because it may load a catalogue and
    // that can throw.
    const auto validos = _validos(tipo);
    const bool valor = _bool(corpo.value("ligado", json()));
    const std::string chave(CHAVE(tipo));
    long long mudou = 0;
    ctx_.gravar_config([&](json& c) {
      // Reset inside the change, so the count stays right even if the store runs it more than
      // once.
      mudou = 0;
      json mapa = c.contains(chave) && c[chave].is_object() ? c[chave] : json::object();
      std::size_t n = 0;
      for (const auto& v : ids) {
        // At most 5000 ids are looked at, and refused ones count towards that. `mudou` counts
        // writes, so a repeated id or one that already had this value is counted as well.
        if (n++ >= 5000) break;
        const std::string id = id_texto(v);
        if (!validos.count(id)) continue;
        if (tipo == "mobs" && cl::mob_fixo_proibido(id)) continue;
        mapa[id] = valor;
        ++mudou;
      }
      c[chave] = std::move(mapa);
    });
    return json{{"ok", true}, {"mudou", mudou}};
  }
  if (caminho == "tudo") {
    const std::string tipo = texto_campo(corpo, "tipo");
    if (!tipo_valido(tipo)) return erro("tipo inválido");
    const std::string chave(CHAVE(tipo));
    // Unlike "ligar", this replaces the whole map. With "padrao" on, an empty map is stored and
    // the earlier choices are gone; otherwise each valid id that is not forbidden gets the same
    // value.
    json mapa = json::object();
    if (!_bool(corpo.value("padrao", json()))) {
      const bool valor = _bool(corpo.value("ligado", json()));
      std::shared_ptr<const cl::Catalogo> ci;
      // Loaded only for items; for the other kinds `ci` stays null and the forbidden test below is
      // skipped.
      if (tipo == "itens") ci = cat_itens();
      for (const auto& id : _validos(tipo)) {
        if (tipo == "mobs" && cl::mob_fixo_proibido(id)) continue;
        if (ci && ci->proibido(id)) continue;
        mapa[id] = valor;
      }
    }
    ctx_.gravar_config([&](json& c) { c[chave] = mapa; });
    return json{{"ok", true}};
  }
  if (caminho == "limpar") return json{{"ok", true}, {"n", _esvaziar()}};
  if (caminho == "testar") {
    const std::string texto = nucleo::cortar(texto_campo(corpo, "texto"), 120);
    const cl::Estado est = _estado_cfg();
    // Uses the same reading as the chat service, so a refusal carries the reason a viewer would
    // get. The request does not enter the queue, so the cap, the expiry and the wait do not apply
    // to it.
    Entendido e = entender(texto);
    if (!e.escolha.is_string() || e.escolha.get<std::string>().empty())
      return json{{"ok", false}, {"motivo", e.detalhe.is_string() ? e.detalhe.get<std::string>() : e.detalhe.dump()}};
    const std::string cmd = e.escolha.get<std::string>();
    auto ci = cat_itens();
    auto cm = cat_mobs();
    auto linhas = cl::comandos_para(cmd, e.detalhe, _jogador(), "Teste", &est, ci.get(), cm.get());
    // The count and the sample must be taken before `linhas` is moved into _rodar_lista below.
    const auto n = linhas.size();
    json amostra = json::array();
    if (_bool(corpo.value("mostrar", json())))
      for (std::size_t i = 0; i < linhas.size() && i < 2; ++i) amostra.push_back(linhas[i]);
    // Runs on its own, so the reply does not wait for the game: "ok" means the request was
    // understood, and the outcome appears in the console later.
    if (_bool(corpo.value("executar", json()))) ctx_.spawn(_rodar_lista(std::move(linhas)));
    return json{{"ok", true}, {"comando", cmd}, {"nome", e.nome}, {"n_comandos", n}, {"amostra", std::move(amostra)}};
  }
  return std::nullopt;
}

// Takes the lines by value because it goes on after api_post has returned. It stops at the first
// failure and reports to the console only, leaving the status, the recent list and proximo_em
// untouched.
nucleo::awaitable<void> Modulo::_rodar_lista(std::vector<std::string> linhas) {
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    // The reply's own reason: "no answer" only when nothing answered.
    auto aw = jogo.mc_motivo(linhas[i]);
    if (const auto f = co_await std::move(aw)) {
      ctx_.log(f->tipo == modo_fila::FalhaComando::Tipo::sem_resposta
                   ? std::string("COMANDOS: o Minecraft não respondeu ao teste.")
                   : modo_fila::teste_falhou("COMANDOS: ", *f));
      co_return;
    }
    // The same pacing as in _executar: a pause after each sixth line.
    if (i % 6 == 5) co_await nucleo::dormir(0.15);
  }
  ctx_.log("COMANDOS: o jogo recebeu o teste (" + std::to_string(linhas.size()) + " comando(s)).");
}

bool Modulo::comando(const std::string& cmd, const std::vector<std::string>& args) {
  // False tells the caller that the word is not this module's.
  if (cmd != "comandoteste") return false;
  std::string texto;
  // Puts the words back together with single blanks: the arguments "3" and "zumbis" become "3
  // zumbis".
  for (std::size_t i = 0; i < args.size(); ++i) texto += (i ? " " : "") + args[i];
  // Goes through the panel's own test route, so both give the same result. The dereference relies
  // on the "testar" branch returning a value on each of its paths.
  const json r = *api_post("testar", json{{"texto", texto}, {"executar", true}});
  if (r.value("ok", json(false)) == true)
    ctx_.log("COMANDOS (teste): " + texto_campo(r, "nome") + " — mandando " + texto_campo(r, "n_comandos") +
             " comando(s) para o jogo.");
  else
    ctx_.log("COMANDOS (teste): '" + texto + "' não vale: " + texto_campo(r, "motivo"));
  return true;
}

}  // namespace modulos::comandos
