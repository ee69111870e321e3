#include "modulos/telinha/telinha.hpp"

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos::telinha {

Info INFO() {
  return {"telinha", "Telinha da live", "1.00",
          "Mostra a sua própria live (YouTube, Twitch ou Kick) numa janelinha em cima do chat. Vem desligada.", false};
}

Definicao definicao() {
  return {"telinha", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> { return std::make_unique<Modulo>(ctx); }};
}

namespace {

bool eh_plataforma(std::string_view p) {
  return std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) != PLATAFORMAS.end();
}

json recusa(std::string erro) { return json{{"ok", false}, {"erro", std::move(erro)}}; }

}  // namespace

Modulo::Modulo(Contexto& ctx) : ctx_(ctx) {
  ctx_.log(std::string("Telinha da live: ") + (_ativa() ? "LIGADA" : "desligada (ligue no painel)"));
}

json Modulo::_c() const {
  Foto f = ctx_.cfg();
  if (f && f->is_object())
    if (auto it = f->find("telinha"); it != f->end() && it->is_object()) return *it;
  return json::object();
}

json Modulo::_canais() const {
  const json c = _c();
  const json* guardados = c.contains("canais") && c["canais"].is_object() ? &c["canais"] : nullptr;
  json r = json::object();
  for (auto p : PLATAFORMAS) {
    const std::string k(p);
    r[k] = guardados && guardados->contains(k) ? limpar_canal(p, (*guardados)[k]) : std::string();
  }
  return r;
}

bool Modulo::_ativa() const {
  const json c = _c();
  if (!c.contains("ativa") || !nucleo::verdadeiro(c["ativa"])) return false;
  const json canais = _canais();
  for (const auto& [k, v] : canais.items())
    if (!v.get_ref<const std::string&>().empty()) return true;
  return false;
}

bool Modulo::_mudo() const {
  const json c = _c();
  return c.contains("mudo") && c["mudo"].is_boolean() ? c["mudo"].get<bool>() : true;
}

bool Modulo::_vertical() const {
  const json c = _c();
  return c.contains("vertical") && c["vertical"].is_boolean() && c["vertical"].get<bool>();
}

std::string Modulo::_plataforma() const {
  const json canais = _canais();
  const json c = _c();
  const std::string p = c.contains("plataforma") && nucleo::verdadeiro(c["plataforma"]) ? nucleo::str_python(c["plataforma"])
                                                                                        : std::string();
  if (eh_plataforma(p) && !canais[p].get_ref<const std::string&>().empty()) return p;
  for (auto q : PLATAFORMAS)
    if (!canais[std::string(q)].get_ref<const std::string&>().empty()) return std::string(q);
  return "twitch";
}

std::optional<json> Modulo::csp_extra() {
  if (!_ativa()) return json::object();
  const json canais = _canais();
  json lista = json::array();
  for (auto p : COM_PLAYER)
    if (!canais[std::string(p)].get_ref<const std::string&>().empty()) lista.push_back(std::string(host_player(p)));
  return json{{"frame-src", std::move(lista)}};
}

std::optional<json> Modulo::estado() {
  const json canais = _canais();
  const bool mudo = _mudo();
  json urls = json::object();
  for (auto p : PLATAFORMAS) {
    const std::string k(p);
    urls[k] = urls_do_canal(p, canais[k].get_ref<const std::string&>(), mudo);
  }
  const json c = _c();
  const json csp = *csp_extra();
  return json{{"ativa", _ativa()},
              {"plataforma", _plataforma()},
              {"mudo", mudo},
              {"vertical", _vertical()},
              {"canais", canais},
              {"urls", std::move(urls)},
              {"dicas", DICAS()},
              {"quer_ativa", c.contains("ativa") && nucleo::verdadeiro(c["ativa"])},
              {"frame_hosts", csp.contains("frame-src") ? csp["frame-src"] : json::array()}};
}

std::optional<std::uint64_t> Modulo::versao_estado() { return versao_.de(ctx_.cfg()); }

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo) {
  if (caminho != "config") return std::nullopt;
  return salvar(corpo.is_object() ? corpo : json::object());
}

json Modulo::salvar(const json& corpo) {
  json novo = _c();
  json canais = _canais();
  if (corpo.contains("canais")) {
    const json& pedidos = corpo["canais"];
    if (!pedidos.is_object()) return recusa("Valor inválido.");
    for (auto p : PLATAFORMAS) {
      const std::string k(p);
      if (!pedidos.contains(k)) continue;
      const std::string t = nucleo::strip(nucleo::verdadeiro(pedidos[k]) ? nucleo::str_python(pedidos[k]) : std::string());
      if (t.empty()) {
        canais[k] = "";
        continue;
      }
      std::string limpo = limpar_canal(p, json(t));
      if (limpo.empty()) return json{{"ok", false}, {"erro", dica(p)}, {"plat", k}};
      canais[k] = std::move(limpo);
    }
    novo["canais"] = canais;
  }

  if (corpo.contains("ativa")) {
    if (!corpo["ativa"].is_boolean()) return recusa("Valor inválido.");
    if (corpo["ativa"].get<bool>()) {
      bool algum = false;
      for (const auto& [k, v] : canais.items()) algum = algum || !v.get_ref<const std::string&>().empty();
      if (!algum) return recusa("Coloque o seu canal primeiro.");
    }
    novo["ativa"] = corpo["ativa"];
  }
  for (const char* campo : {"mudo", "vertical"})
    if (corpo.contains(campo)) {
      if (!corpo[campo].is_boolean()) return recusa("Valor inválido.");
      novo[campo] = corpo[campo];
    }
  if (corpo.contains("plataforma")) {
    const json& p = corpo["plataforma"];
    if (!p.is_string() || !eh_plataforma(p.get_ref<const std::string&>())) return recusa("Valor inválido.");
    novo["plataforma"] = p;
  }
  ctx_.gravar_config([&novo](json& c) { c["telinha"] = novo; });
  return json{{"ok", true}};
}

}  // namespace modulos::telinha
