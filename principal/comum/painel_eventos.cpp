#include "principal/comum/painel_eventos.hpp"

#include <mutex>
#include <string>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/trechos.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

void anexar(json& lista, const json& registro) {
  if (!lista.is_array()) lista = json::array();
  lista.push_back(registro);
  if (lista.size() > PAINEL_LISTA_MAXIMO)
    lista.erase(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(PAINEL_LISTA_CORTE));
}

}  // namespace

bool _evento_de_teste(const json& d) {
  if (!d.is_object()) return false;
  if (campo_verdadeiro(d, "simulado") || campo_verdadeiro(d, "teste")) return true;
  auto it = d.find("user");
  if (it == d.end() || it->is_null()) return false;
  return (it->is_string() ? it->get<std::string>() : nucleo::str_python(*it)) == "teste";
}

json painel_evento(std::string_view tipo, std::optional<long long> ev, const json& campos) {
  json r = json::object();
  const bool bloco = tipo == "bloco" || tipo == "reset";
  bool resumo = false;
  {
    // The record and its count change together: a snapshot taken under the same lock never shows
    // one without the other.
    std::lock_guard lk(PN.PN_LOCK);
    r["id"] = ++PN.seq;
    r["t"] = nucleo::relogio().parede();
    r["tipo"] = std::string(tipo);
    if (campos.is_object())
      for (auto it = campos.begin(); it != campos.end(); ++it) r[it.key()] = it.value();
    anexar(bloco ? PN.blocos_ev : PN.eventos, r);
    ++PN.listas_mudaram;
    if (ev && *ev) {
      if (!PN.por_ev.is_object()) PN.por_ev = json::object();
      PN.por_ev[std::to_string(*ev)] = r;
      while (PN.por_ev.size() > PAINEL_POR_EV_MAXIMO) PN.por_ev.erase(PN.por_ev.begin());
    }
    if (campo_verdadeiro(r, "demo")) return r;
    if (tipo == "presente") {
      ++PN.n_presentes;
      resumo = !_evento_de_teste(r);
    } else if (tipo == "seguir") {
      ++PN.n_seguidores;
      resumo = !_evento_de_teste(r);
    } else if (tipo == "bloco") {
      auto it = r.find("ok");
      if (it != r.end() && it->is_boolean() && it->get<bool>()) ++PN.n_blocos;
    } else if (tipo == "livepix") {
      ++PN.n_livepix;
      resumo = !campo_verdadeiro(r, "simulado");
    }
  }
  if (resumo) resumo_evento_painel(r);
  if (tipo == "presente" || tipo == "seguir")
    modulos_evento_painel("evento_tiktok", r);
  else if (tipo == "livepix" || tipo == "bloco" || tipo == "acao")
    modulos_evento_painel("evento_painel", r);
  return r;
}

void painel_evento_mudar(long long id, const json& campos) {
  if (!campos.is_object()) return;
  std::lock_guard lk(PN.PN_LOCK);
  if (!PN.eventos.is_array()) return;
  for (auto it = PN.eventos.rbegin(); it != PN.eventos.rend(); ++it) {
    if (!it->is_object()) continue;
    auto pid = it->find("id");
    if (pid == it->end() || !pid->is_number_integer() || pid->get<long long>() != id) continue;
    for (auto c = campos.begin(); c != campos.end(); ++c) (*it)[c.key()] = c.value();
    ++PN.listas_mudaram;
    return;
  }
}

}  // namespace principal
