// The platforms' events beside the chat (gifts, follows, likes...): the platform gate, the merge
// of a repeated event into its earlier line, the live's gift and follow counts, and the samples.
#include <algorithm>

#include "modulos/chat/chat.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "programa/chat/eventos_chat.hpp"

namespace modulos::chat {

namespace ec = programa::eventos_chat;

namespace {

long long qtd_de(const json& e) {
  auto it = e.find("qtd");
  return it != e.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::string k_de(const json& e) {
  auto it = e.find("k");
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<json> Modulo::adicionar_evento(const json& e) {
  if (!ec::valido(e)) return std::nullopt;
  const std::string p = e["p"].get<std::string>();
  const bool teste = e.contains("teste") && nucleo::verdadeiro(e["teste"]);
  if (!teste) {
    const auto on = _plataformas();
    if (std::find(on.begin(), on.end(), p) == on.end()) {
      const auto desligadas = _desligadas();
      if (!_auto() || std::find(desligadas.begin(), desligadas.end(), p) != desligadas.end()) return std::nullopt;
    }
  }
  const double agora = nucleo::relogio().parede();
  // The merge window on the monotonic clock: a change of the computer's time neither merges an
  // hour of events into one line nor leaves repeats on lines of their own.
  const double mono = nucleo::relogio().monotonico();
  json copia = e;
  const std::string k = k_de(copia);
  std::lock_guard g(lock);
  bool juntou = false;
  std::erase_if(juntar_t, [mono](const auto& par) { return mono - par.second > JUNTAR_S; });
  if (!k.empty()) {
    // Within the window the key's line is its newest one: an older one merged into it.
    if (juntar_t.count(k))
      for (auto it = eventos.rbegin(); it != eventos.rend(); ++it) {
        if (k_de(*it) != k) continue;
        juntou = true;
        if (copia.value("tipo", "") == "curtida")
          copia["qtd"] = std::min<long long>(ec::MAX_QTD, qtd_de(*it) + qtd_de(copia));
        eventos.erase(std::next(it).base());
        break;
      }
    juntar_t[k] = mono;
  }
  if (!teste) {
    _atividade(agora);
    const std::string tipo = copia.value("tipo", "");
    if (!juntou && ev_live.contains(tipo)) ev_live[tipo] = ev_live[tipo].get<long long>() + 1;
  }
  ++seq_ev;
  copia["id"] = seq_ev;
  copia["t"] = static_cast<long long>(agora * 1000);
  eventos.push_back(copia);
  while (eventos.size() > MAX_EVENTOS) eventos.pop_front();
  return copia;
}

json Modulo::exemplo_eventos() {
  for (const auto& e : ec::exemplos()) adicionar_evento(e);
  return {{"ok", true}};
}

}  // namespace modulos::chat
