// Every chat line enters here: the platform gate, the platform's last-seen mark, the echo check
// that drops the panel's own text coming back, the numbering, the list and the counts, then the
// module event "chat_mensagem". The two readers' adapters feed it (TikFinity's events go on to the
// event list after a short duplicate filter).
#include <algorithm>

#include "modulos/chat/chat.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/dobra_caixa.hpp"
#include "nucleo/texto.hpp"
#include "programa/chat/eventos_chat.hpp"

namespace modulos::chat {

namespace cf = programa::chat_fontes;

namespace {

bool e_teste(const json& m) {
  auto it = m.find("teste");
  return it != m.end() && nucleo::verdadeiro(*it);
}

bool plataforma_conhecida(std::string_view p) {
  return std::find(PLATAFORMAS.begin(), PLATAFORMAS.end(), p) != PLATAFORMAS.end();
}

// Blanks collapsed and case folded: the form two texts are compared in.
std::string normal_eco(const json* x) {
  std::string s;
  if (x && x->is_string())
    s = x->get<std::string>();
  else if (x && !x->is_null())
    s = nucleo::str_python(*x);
  std::string r;
  for (const auto& parte : nucleo::split(s)) {
    if (!r.empty()) r += ' ';
    r += parte;
  }
  return nucleo::dobrar_caixa(r);
}

const json* membro(const json& m, const char* nome) {
  if (!m.is_object()) return nullptr;
  auto it = m.find(nome);
  return it != m.end() ? &*it : nullptr;
}

// The duplicate key of a TikFinity object: its JSON with sorted keys, cut; empty when it cannot be
// written (text that is not UTF-8).
std::string chave_tt(const json& j) {
  static const nucleo::EstiloJson estilo{-1, ", ", ": ", false, true, true};
  try {
    return nucleo::cortar(nucleo::dumps(j, estilo), TT_CHAVE_MAX);
  } catch (...) {
    return {};
  }
}

}  // namespace

std::optional<json> Modulo::adicionar(const json& m) {
  if (!m.is_object()) return std::nullopt;
  const json* pj = membro(m, "p");
  const std::string p = pj && pj->is_string() ? pj->get<std::string>() : std::string();
  const bool teste = e_teste(m);
  if (!teste) {
    const auto on = _plataformas();
    if (std::find(on.begin(), on.end(), p) == on.end()) {
      const auto desligadas = _desligadas();
      if (!_auto() || !plataforma_conhecida(p) || std::find(desligadas.begin(), desligadas.end(), p) != desligadas.end())
        return std::nullopt;
    }
    if (plataforma_conhecida(p)) {
      // Before the echo check: an echo also keeps its platform detected.
      const double agora = nucleo::relogio().monotonico();
      {
        std::lock_guard g(campos_);
        vistas_[p] = agora;
      }
      if (_eco(m)) return std::nullopt;
    }
  }
  const double agora = nucleo::relogio().parede();
  json guardada = m;
  {
    std::lock_guard g(lock);
    ++seq;
    guardada["id"] = seq;
    guardada["t"] = static_cast<long long>(agora * 1000);
    buffer.push_back(guardada);
    while (buffer.size() > MAX_BUFFER) buffer.pop_front();
    contagem[p] = contagem.value(p, 0LL) + 1;
    if (!teste) {
      cont_live[p] = cont_live.value(p, 0LL) + 1;
      _atividade(agora);
    }
  }
  try {
    ctx_.emitir("chat_mensagem", {{"msg", guardada}});
  } catch (...) {
  }
  return guardada;
}

bool Modulo::_eco(const json& m) {
  const std::string texto = normal_eco(membro(m, "x"));
  if (texto.empty()) return false;
  const json* pj = membro(m, "p");
  const std::string p = pj && pj->is_string() ? pj->get<std::string>() : std::string();
  const double agora = nucleo::relogio().monotonico();
  std::lock_guard g(campos_);
  for (auto it = envios_.rbegin(); it != envios_.rend(); ++it) {
    json& reg = *it;
    if (agora - reg["tm"].get<double>() > ECO_S) return false;
    const json& plats = reg["plats"];
    if (std::find(plats.begin(), plats.end(), p) == plats.end()) continue;
    if (normal_eco(membro(reg, "texto")) != texto) continue;
    json& eco = reg["eco"];
    if (!eco.is_array()) eco = json::array();
    if (std::find(eco.begin(), eco.end(), p) != eco.end()) continue;
    eco.push_back(p);
    return true;
  }
  return false;
}

void Modulo::_ao_streamerbot(const json& j) {
  if (auto m = cf::normalizar_streamerbot(j)) adicionar(*m);
}

void Modulo::_ao_tikfinity(const json& j) {
  if (auto m = cf::normalizar_tikfinity(j)) {
    adicionar(*m);
    return;
  }
  std::optional<json> e;
  try {
    e = programa::eventos_chat::de_tikfinity(j);
  } catch (...) {
    return;
  }
  if (!e) return;
  const std::string tipo = e->value("tipo", "");
  if (tipo == "presente" || tipo == "seguir" || tipo == "compartilhou" || tipo == "sub") {
    const double agora = nucleo::relogio().monotonico();
    const std::string chave = chave_tt(j);
    std::erase_if(_tt_vistos, [agora](const auto& par) { return agora - par.second > TT_REPETIDO_S; });
    if (!chave.empty() && _tt_vistos.count(chave)) return;
    _tt_vistos[chave] = agora;
  }
  adicionar_evento(*e);
}

}  // namespace modulos::chat
