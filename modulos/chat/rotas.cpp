// The chat's panel routes: the poll of new messages and events (GET "mensagens") and the POST
// paths that send, change the settings, add samples, clear the lists and zero the live counts.
#include <algorithm>
#include <cctype>
#include <climits>

#include "modulos/chat/chat.hpp"
#include "nucleo/texto.hpp"

namespace modulos::chat {

namespace {

json invalido() { return {{"ok", false}, {"erro", "Valor inválido."}}; }

// A decimal integer with an optional sign and blanks around it; anything else is 0.
long long ler_desde(const Consulta& q, const std::string& nome) {
  auto it = q.find(nome);
  if (it == q.end() || it->second.empty()) return 0;
  // Only the first value of a repeated parameter counts.
  const std::string s = nucleo::strip(it->second.front());
  std::size_t i = 0;
  bool negativo = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
  if (i == s.size()) return 0;
  // Up to (LLONG_MAX - 9) / 10 another digit can't overflow; above it `n` sticks at LLONG_MAX. The
  // loop still reads to the end, so a stray letter gives 0 however long the number: "12a" is 0,
  // "-5" is -5.
  long long n = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    // Past the largest id there is nothing newer: saturate rather than wrap.
    n = n > (LLONG_MAX - 9) / 10 ? LLONG_MAX : n * 10 + (s[i] - '0');
  }
  return negativo ? -n : n;
}

// The records with an id above `desde`, oldest first, at most the last `maximo`: walked from the
// newest back to the first one already seen.
json novos_desde(const std::deque<json>& lista, long long desde, std::size_t maximo) {
  // Needs ids rising towards the back, which holds because a merged event is also re-added at the
  // end under a new id. With ids 5 to 9, `desde` 6 and `maximo` 2 it gathers 9 and 8 and returns
  // 8, 9; 7 is left out. The pointers are good only while the caller holds the lock.
  std::vector<const json*> novos;
  for (auto it = lista.rbegin(); it != lista.rend() && novos.size() < maximo; ++it) {
    if ((*it)["id"].get<long long>() <= desde) break;
    novos.push_back(&*it);
  }
  json r = json::array();
  for (auto it = novos.rbegin(); it != novos.rend(); ++it) r.push_back(**it);
  return r;
}

}  // namespace

std::optional<json> Modulo::api(const std::string& caminho, const Consulta& consulta) {
  if (caminho != "mensagens") return std::nullopt;
  const long long desde = ler_desde(consulta, "desde");
  const long long desde_ev = ler_desde(consulta, "desde_ev");
  json msgs, evs;
  long long ultimo, limp, ultimo_ev;
  {
    // Lists and counters are read under one lock: a line added between the two would raise
    // `ultimo` without being in `msgs`, and a caller asking next from `ultimo` would miss it.
    std::lock_guard g(lock);
    msgs = novos_desde(buffer, desde, MAX_NA_RESPOSTA);
    ultimo = seq;
    // Clearing doesn't restart the ids, so this number is how a caller learns that the lines it
    // holds were cleared.
    limp = limpezas;
    evs = novos_desde(eventos, desde_ev, MAX_EVENTOS);
    ultimo_ev = seq_ev;
  }
  json r = json::object();
  r["msgs"] = std::move(msgs);
  r["ultimo"] = ultimo;
  r["limpeza"] = limp;
  r["envios"] = envios();
  r["evs"] = std::move(evs);
  r["ultimo_ev"] = ultimo_ev;
  return r;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo) {
  static const json vazio = json::object();
  // A body that is not an object is treated as empty: "enviar" then refuses it and "config"
  // changes nothing.
  const json& c = corpo.is_object() ? corpo : vazio;
  if (caminho == "enviar") return _api_enviar(c);
  if (caminho == "config") return _api_config(c);
  if (caminho == "exemplo") return exemplo();
  if (caminho == "exemplo_eventos") return exemplo_eventos();
  if (caminho == "limpar") return limpar_lista();
  if (caminho == "zerar") {
    zerar_contagem();
    return json{{"ok", true}};
  }
  return std::nullopt;
}

// Changes are gathered first and saved in one go at the end, so an invalid field leaves the
// settings as they were, even when earlier fields were good.
json Modulo::_api_config(const json& c) {
  json mudancas = json::object();
  if (auto it = c.find("ligado"); it != c.end()) {
    if (!it->is_boolean()) return invalido();
    mudancas["ligado"] = *it;
  }
  // Rewrites a list in the order of PLATAFORMAS, which also drops repeats and unknown names.
  auto nomes = [](const std::vector<std::string>& v) {
    json r = json::array();
    for (auto p : PLATAFORMAS)
      if (std::find(v.begin(), v.end(), p) != v.end()) r.push_back(p);
    return r;
  };
  // Switches a single platform; the two fields are valid only together, and a "plataformas" list
  // in the same body is then ignored.
  if (c.contains("plataforma") || c.contains("ligada")) {
    auto pl = c.find("plataforma");
    auto lg = c.find("ligada");
    if (pl == c.end() || !pl->is_string() || lg == c.end() || !lg->is_boolean()) return invalido();
    const std::string p = pl->get<std::string>();
    if (std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) == PLATAFORMAS.end()) return invalido();
    auto escolhidas = _explicitas();
    auto desligadas = _desligadas();
    // Taken out of both lists before being added to one, so a platform is never both chosen and
    // off. Being listed as off matters: it stops the automatic mode from letting that platform's
    // lines in.
    std::erase(escolhidas, p);
    std::erase(desligadas, p);
    (lg->get<bool>() ? escolhidas : desligadas).push_back(p);
    mudancas["plataformas"] = nomes(escolhidas);
    mudancas["desligadas"] = nomes(desligadas);
    // Follows the list even if the body sent its own "ligado": switching off the last chosen
    // platform turns the chat off.
    mudancas["ligado"] = !mudancas["plataformas"].empty();
  } else if (auto it = c.find("plataformas"); it != c.end()) {
    if (!it->is_array()) return invalido();
    const auto escolhidas = limpar_plataformas(*it);
    // A full list decides for every platform: those not chosen are recorded as off, so automatic
    // detection can't bring them back.
    std::vector<std::string> resto;
    for (auto p : PLATAFORMAS)
      if (std::find(escolhidas.begin(), escolhidas.end(), p) == escolhidas.end()) resto.emplace_back(p);
    mudancas["plataformas"] = escolhidas;
    mudancas["desligadas"] = resto;
    // Here, unlike in the single switch, a "ligado" sent in the body wins.
    if (!c.contains("ligado")) mudancas["ligado"] = !escolhidas.empty();
  }
  if (auto it = c.find("ver"); it != c.end()) {
    const json base = _ver();
    mudancas["ver"] = limpar_ver(*it, &base);
  }
  if (!mudancas.empty()) _guardar_cfg(mudancas);
  return {{"ok", true}};
}

json Modulo::exemplo() {
  for (const auto& linha : EXEMPLO) {
    json m = json::object();
    m["p"] = linha.p;
    m["u"] = nucleo::minusculas(linha.nome);
    m["n"] = linha.nome;
    m["x"] = linha.texto;
    m["c"] = "";
    m["av"] = "";
    m["b"] = linha.emblema.empty() ? json::array() : json::array({linha.emblema});
    m["ps"] = json::array();
    // Marks the line as a sample: `adicionar` then skips the platform gate, the last-seen mark,
    // the echo check and the live's counts. The line still gets an id, enters the list, adds to
    // the overall count and is emitted like a real one.
    m["teste"] = true;
    m["prim"] = false;
    adicionar(m);
  }
  return {{"ok", true}};
}

}  // namespace modulos::chat
