// The floating chat's panel routes: the panel opens, closes, configures and restores the window;
// the window's own page reads its settings and the live numbers every second, reports its place,
// sends to every platform and clears the chat.
#include "modulos/flutuante/flutuante.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/chat/flutuante_cfg.hpp"

namespace modulos::flutuante {

namespace CFL = programa::flutuante_cfg;

namespace {

// Settings that restaurar carries over from the current ones; whatever is not listed returns to
// its default. The keys x, y, w and h are absent, so place and size are reset.
constexpr std::string_view MANTIDOS_NA_RESTAURACAO[] = {
    "fonte",        "negrito", "contorno", "fundo", "opacidade", "sumir_s", "bolinha",    "estatisticas", "fixado",
    "travar_depois", "tema",   "idioma",   "foto",  "mostrar",   "vidro",   "desfoque", "vidro_real",   "destaque"};

constexpr std::string_view AINDA_ABRINDO = "O chat ainda está abrindo.";

json erro(std::string_view t) { return json{{"ok", false}, {"erro", std::string(t)}}; }

// A missing or non-integer revision counts as 0, so the first increase gives 1.
long long geo_rev(const json& c) {
  return c.contains("geo_rev") && c["geo_rev"].is_number_integer() ? c["geo_rev"].get<long long>() : 0;
}

// One of the four keys is enough: a request with just "x" already counts as a geometry change.
bool tem_geometria(const json& pedido) {
  for (auto k : GEO)
    if (pedido.contains(std::string(k))) return true;
  return false;
}

}  // namespace

// Starts from whatever live_stats gives and fills in only the missing keys, so the four basic
// numbers are present even when the service is absent or fails.
json Modulo::stats() const {
  json r = json::object();
  if (auto s = _servico<json()>("live_stats"); s && s->is_object()) r = *s;
  if (!r.contains("ao_vivo")) r["ao_vivo"] = false;
  if (!r.contains("ha")) r["ha"] = 0;
  if (!r.contains("presentes")) r["presentes"] = 0;
  if (!r.contains("seguidores")) r["seguidores"] = 0;
  long long msgs = 0;
  if (auto c = _servico<json()>("chat_resumo"); c && c->is_object() && c->contains("mensagens") &&
                                                 (*c)["mensagens"].is_number())
    msgs = (*c)["mensagens"].get<long long>();
  // Set unconditionally: the chat's count replaces any "mensagens" that live_stats brought, and is
  // 0 when the chat gives no number.
  r["mensagens"] = msgs;
  return r;
}

// Needs both a true "pode_enviar" and at least one platform: {"pode_enviar": true, "plataformas":
// []} gives false.
bool Modulo::pode_enviar() const {
  auto c = _servico<json()>("chat_resumo");
  if (!c || !c->is_object()) return false;
  const bool sender = c->contains("pode_enviar") && (*c)["pode_enviar"].is_boolean() && (*c)["pode_enviar"].get<bool>();
  const bool plats = c->contains("plataformas") && (*c)["plataformas"].is_array() && !(*c)["plataformas"].empty();
  return sender && plats;
}

// Both estado and versao_estado gather their inputs here, so the version covers what the state
// shows. A new input of the state belongs in Entradas, or its changes would not move the version.
Modulo::Entradas Modulo::entradas() {
  Entradas e;
  e.cfg = ctx_.cfg();
  e.aberto = rodando();
  // Test mode opens without a browser, so it counts as able to open.
  e.pode = navegador_ok() || _teste();
  e.windows = _windows();
  e.falha = ultima_falha();
  e.stats = stats();
  return e;
}

std::optional<json> Modulo::estado() {
  Entradas e = entradas();
  // The inputs of every state built pass through the version too: most come from other threads
  // and other processes, so one that changed between the version and this build and changed
  // back before the next must still move it.
  (void)versao_.de(e);
  // The failure and the stats are moved out of the inputs here, so the version must be taken
  // before this point.
  return json{{"cfg", cfg_de(e.cfg)},
              {"aberto", e.aberto},
              {"pode", e.pode},
              {"windows", e.windows},
              {"atalho", std::string(CFL::ATALHO)},
              {"falha", std::move(e.falha)},
              {"stats", std::move(e.stats)}};
}

std::optional<std::uint64_t> Modulo::versao_estado() {
  // Anything but an exact false counts as live; stats fills in false when the key is missing, so
  // without live numbers the state still has a version.
  Entradas e = entradas();
  // During a live its "ha" counts the seconds: asked at every build meanwhile.
  if (e.stats["ao_vivo"] != false) return std::nullopt;
  return versao_.de(std::move(e));
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho != "config") return std::nullopt;
  // Stays an empty array when the chat gives no usable list, so the page can go through it without
  // a check.
  json plataformas = json::array();
  if (auto c = _servico<json()>("chat_resumo"); c && c->is_object() && c->contains("plataformas") &&
                                                 (*c)["plataformas"].is_array())
    plataformas = (*c)["plataformas"];
  const bool aberto = rodando();
  return json{{"cfg", cfg()},
              {"stats", stats()},
              {"pode_enviar", pode_enviar()},
              {"plataformas", plataformas},
              {"iniciado", _servico<bool()>("iniciado").value_or(true)},
              {"windows", _windows()},
              {"atalho", std::string(CFL::ATALHO)},
              {"vidro_de_verdade", vidro_.load() && aberto}};
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  // A body that is not an object becomes an empty one, so the handlers can look up keys directly;
  // config then answers "Nada para mudar."
  const json corpo = corpo_bruto.is_object() ? corpo_bruto : json::object();
  if (caminho == "abrir") return abrir();
  if (caminho == "fechar") return fechar();
  if (caminho == "enviar") return enviar(corpo);
  if (caminho == "exemplo") return exemplo();
  if (caminho == "limpar") {
    const auto* f = ctx_.servicos.achar<json()>("chat_limpar");
    if (!f || !*f) return erro(AINDA_ABRINDO);
    return (*f)();
  }
  if (caminho == "config") return config(corpo);
  if (caminho == "restaurar") return restaurar();
  return std::nullopt;
}

// A missing or falsy "texto" becomes empty text. The 500 limit applies after the spaces are
// tidied, and the empty check comes last, so text that the tidying empties is refused too.
json Modulo::enviar(const json& corpo) {
  const json& t = corpo.contains("texto") ? corpo["texto"] : json();
  std::string texto = nucleo::verdadeiro(t) ? nucleo::str_python(t) : std::string();
  texto = nucleo::cortar(nucleo::espacos_simples(texto), 500);
  if (texto.empty()) return erro("Escreva a mensagem.");
  const auto* f = ctx_.servicos.achar<json(const std::string&)>("chat_enviar_todos");
  if (!f || !*f) return erro(AINDA_ABRINDO);
  return (*f)(texto);
}

json Modulo::exemplo() {
  const auto* a = ctx_.servicos.achar<json()>("chat_exemplo");
  const auto* b = ctx_.servicos.achar<json()>("chat_evento_exemplos");
  // Refused only when neither service is there; with one of them present, that one runs and the
  // reply is ok.
  if ((!a || !*a) && (!b || !*b)) return erro(AINDA_ABRINDO);
  for (const auto* f : {a, b})
    if (f && *f) try {
        (*f)();
      } catch (...) {
        // A sample that fails leaves the other one to run.
      }
  return json{{"ok", true}};
}

// Merges the accepted keys of the request into the current settings and saves the result; "origem"
// steers the handling of the geometry.
json Modulo::config(const json& corpo) {
  const json atual = cfg();
  const json padrao = CFL::PADRAO();
  json pedido = json::object();
  // Keys without a default are ignored, and geo_rev cannot be set from outside because it is
  // counted here.
  for (const auto& [k, v] : corpo.items())
    if (k != "geo_rev" && padrao.contains(k)) pedido[k] = v;
  if (pedido.empty()) return erro("Nada para mudar.");
  const std::string origem = corpo.contains("origem") && corpo["origem"].is_string() ? corpo["origem"].get<std::string>()
                                                                                     : std::string();
  if (origem == "janela" && tem_geometria(pedido)) {
    const json w = pedido.contains("w") ? pedido["w"] : json(), h = pedido.contains("h") ? pedido["h"] : json();
    // An implausible size discards the reported position as well, while other settings in the same
    // request go on. If nothing else was asked, the reply is ok with the settings untouched.
    if (!CFL::geometria_razoavel(w, h)) {
      for (auto k : GEO) pedido.erase(std::string(k));
      if (pedido.empty()) return json{{"ok", true}, {"cfg", atual}};
    }
  }
  json nova = CFL::limpar_config(pedido, atual);
  // Only a geometry change from the panel raises the revision; one reported by the window itself
  // leaves it alone. It goes from 4 to 5, and from 999999 back to 0.
  if (origem == "painel" && tem_geometria(pedido)) nova["geo_rev"] = (geo_rev(atual) + 1) % 1000000;
  // The window may report the same place repeatedly; equal settings are not written again.
  if (nova != atual) _guardar(nova);
  return json{{"ok", true}, {"cfg", nova}};
}

json Modulo::restaurar() {
  const json atual = cfg();
  json nova = CFL::PADRAO();
  // Counted on from the current revision and not from the default one, so the reset place shows up
  // as a change.
  nova["geo_rev"] = (geo_rev(atual) + 1) % 1000000;
  for (auto k : MANTIDOS_NA_RESTAURACAO) {
    const std::string s(k);
    if (atual.contains(s)) nova[s] = atual[s];
  }
  // Set after the copy loop, so the restored window is unlocked whatever the lock was before.
  nova["travado"] = false;
  _guardar(nova);
  return json{{"ok", true}, {"cfg", nova}};
}

}  // namespace modulos::flutuante
