// One text to several platforms at once: the admission of a send (refusals in a fixed order, a
// double click within 3 s answered with the earlier send), the send records, and the task that
// awaits the Streamer.bot messages module's sender and sums the send up in one diary line.
#include <algorithm>
#include <cmath>

#include "modulos/chat/chat.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/streamerbot/streamerbot_msgs.hpp"

namespace modulos::chat {

namespace {

json recusa(std::string erro) { return {{"ok", false}, {"erro", std::move(erro)}}; }

std::vector<std::string> escolhidas(const json& c) {
  std::vector<std::string> r;
  auto it = c.find("plataformas");
  if (it == c.end() || !it->is_array()) return r;
  for (auto p : PLATAFORMAS)
    if (std::find(it->begin(), it->end(), p) != it->end()) r.emplace_back(p);
  return r;
}

}  // namespace

std::size_t Modulo::_pendentes() const {
  std::lock_guard g(campos_);
  return static_cast<std::size_t>(std::count_if(envios_.begin(), envios_.end(),
                                                [](const json& r) { return r.value("pendente", false); }));
}

json Modulo::_api_enviar(const json& c) {
  static const json vazio = json::object();
  const json& cc = c.is_object() ? c : vazio;
  const std::string texto = programa::streamerbot_msgs::limpar_linha_de(cc.contains("texto") ? cc["texto"] : json());
  if (texto.empty()) return recusa("Escreva a mensagem.");
  if (nucleo::tamanho(texto) > programa::chat_fontes::MAX_TEXTO)
    return recusa("Mensagem grande demais (máximo " + std::to_string(programa::chat_fontes::MAX_TEXTO) + " letras).");
  const auto plats = escolhidas(cc);
  if (plats.empty()) return recusa("Escolha pelo menos uma plataforma.");
  const auto* svc = ctx_.servicos.achar<ServicoStreamerbotEnviar>("streamerbot_enviar");
  if (!svc || !*svc) return recusa("O módulo Streamer.bot está desligado (ligue na aba Módulos).");
  if (_pendentes() >= MAX_ENVIOS_PENDENTES) return recusa("Espere as mensagens anteriores saírem.");
  const double agora = nucleo::relogio().parede();
  // The repeat and echo windows on the monotonic clock ("tm"): a change of the computer's time
  // neither refuses a new send as a repeat nor lets the panel's own lines back in as chat.
  const double mono = nucleo::relogio().monotonico();
  const bool como_bot = cc.contains("como_bot") && nucleo::verdadeiro(cc["como_bot"]);
  long long id;
  {
    std::lock_guard g(campos_);
    for (const auto& r : envios_)
      if (r["texto"] == texto && r["plats"] == json(plats) && mono - r["tm"].get<double>() < REPETIDO_S)
        return {{"ok", true}, {"id", r["id"]}, {"repetido", true}};
    id = ++_seq_envio;
    json reg = json::object();
    reg["id"] = id;
    reg["t"] = nucleo::arredondar(agora);
    reg["tm"] = mono;
    reg["texto"] = texto;
    reg["plats"] = plats;
    reg["res"] = json::object();
    reg["pendente"] = true;
    envios_.push_back(std::move(reg));
    while (envios_.size() > MAX_ENVIOS) envios_.pop_front();
  }
  ctx_.spawn(_enviar(id, *svc, como_bot));
  return {{"ok", true}, {"id", id}};
}

json Modulo::enviar_todos(const std::string& texto) {
  const auto on = _plataformas();
  if (on.empty()) return recusa("Nenhuma plataforma ligada.");
  return _api_enviar({{"texto", texto}, {"plataformas", on}});
}

nucleo::awaitable<void> Modulo::_enviar(long long id, std::function<ServicoStreamerbotEnviar> svc, bool como_bot) {
  std::vector<std::string> plats;
  std::string texto;
  {
    std::lock_guard g(campos_);
    for (const auto& r : envios_)
      if (r["id"] == id) {
        plats = r["plats"].get<std::vector<std::string>>();
        texto = r["texto"].get<std::string>();
      }
  }
  json res;
  std::string falha;
  try {
    res = co_await svc(plats, texto, como_bot);
  } catch (...) {
    const modulos::FalhaModulo f = modulos::falha_do_modulo();  // a cancellation goes on up
    // The card shows the reason; the type and the library's words stay in the diary.
    ctx_.diario("CHAT", "o envio da mensagem falhou: " + f.completa, false);
    falha = nucleo::cortar_no_meio(f.motivo, 200);
  }
  if (falha.empty() && !res.is_object()) falha = "o envio não devolveu o resultado de cada plataforma";
  if (!falha.empty()) {
    res = json::object();
    for (const auto& p : plats) res[p] = {{"ok", false}, {"erro", falha}, {"via", ""}};
  }
  {
    std::lock_guard g(campos_);
    for (auto& r : envios_)
      if (r["id"] == id) {
        r["res"] = res;
        r["pendente"] = false;
      }
  }
  std::string detalhes, falhas;
  bool falhou = false;
  for (const auto& [p, r] : res.items()) {
    const bool ok = r.is_object() && r.contains("ok") && r["ok"].is_boolean() && r["ok"].get<bool>();
    const std::string via = r.is_object() && r.contains("via") && r["via"].is_string() ? r["via"].get<std::string>() : "";
    if (!detalhes.empty()) detalhes += ", ";
    detalhes += p + ": " + (ok ? "ok" : "FALHOU");
    if (!via.empty()) detalhes += " via " + via;
    if (!ok) {
      falhou = true;
      if (!falhas.empty()) falhas += ", ";
      falhas += p;
    }
  }
  std::string linha = "mensagem enviada para " + std::to_string(plats.size()) + " plataforma(s) [" + detalhes + "]";
  if (falhou) linha += "; falhou em: " + falhas;
  ctx_.diario("CHAT", linha, falhou);
}

}  // namespace modulos::chat
