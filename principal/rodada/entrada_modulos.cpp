// The chat intake of the module chat modes (Drops, random Mobs, Commands): the per-viewer rules
// all chat requests share, then the mode's own module reads and queues the choice.
#include <cmath>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/rodada/regras_chat.hpp"
#include "principal/rodada/state.hpp"
#include "principal/comum/trechos.hpp"

namespace principal {

namespace {

std::string texto_do_motivo(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "None";
  return v.dump();
}

}  // namespace

void State::on_chat_drops(const std::string& user, const std::string& nick,
                          const std::string& text, bool free, std::optional<bool> follower,
                          const std::string& pre, const std::string& rotulo) {
  anotar_nos_relatos(user, nick);
  const std::string inicio = "comentario de " + nucleo::de_fora(nick) + ": '" + nucleo::de_fora(nucleo::cortar(text, 60));

  // 1: the mode's services, looked up now (a module switched on or off counts at once).
  auto servicos = g_.servicos_modo(pre);
  if (!servicos || !servicos->entender || !servicos->enfileirar) {
    g_.log_file(inicio + "' -> modo " + rotulo + " sem o módulo '" + pre +
                "' (ligado em Módulos?)");
    return;
  }

  // 2: understanding.
  Entendido e = servicos->entender(text);
  if (!nucleo::verdadeiro(e.escolha)) {
    const std::string motivo = texto_do_motivo(e.detalhe);
    g_.log_file(inicio + "' -> " + motivo);
    if (termina_com(motivo, "proibido") || contem_trecho(motivo, " proibido (") ||
        contem_trecho(motivo, " desligado ("))
      _recusa(user, nick, nucleo::cortar(text, 30), motivo);
    return;
  }

  // 3: followers only; the console hears of a viewer once, the panel every time.
  if (!free && need_follow() && !always(user)) {
    if (follower == true) add_follower(user);
    if (!followers.count(user)) {
      if (denied_seen.insert(user).second)
        g_.log(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> não segue você, ignorado");
      _recusa(user, nick, e.nome, "não segue você");
      return;
    }
  }

  const auto regras_agora = regras(cfg());
  const LimitesModo& lim = regras_agora->modo(pre);

  // 4: per-person wait, separate from the block mode's and shared by the three modes.
  if (!free && lim.cooldown > 0 && !always(user)) {
    auto it = drops_last.find(user);
    if (it != drops_last.end()) {
      const double passou = g_.relogio_mono() - it->second;
      if (passou < lim.cooldown) {
        const long long falta = static_cast<long long>(std::trunc(lim.cooldown - passou)) + 1;
        g_.log_file(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> espere " + std::to_string(falta) +
                    "s para escolher de novo, ignorado");
        _recusa(user, nick, e.nome, "espere " + std::to_string(falta) + "s");
        return;
      }
    }
  }

  // 5: per-person limit.
  if (!free) {
    auto it = pending.find(user);
    if ((it == pending.end() ? 0 : it->second) >= lim.por_pessoa) {
      g_.log_file(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> já tem escolha na fila, ignorado");
      _recusa(user, nick, e.nome, "já tem escolha na fila");
      return;
    }
  }

  // 6-7: priority, then the module's own queue.
  const bool prio = prioridade_ligada() && eh_seguidor(user, follower);
  auto [aceito, resposta] = servicos->enfileirar(user, nick, e.escolha, e.detalhe, e.nome, prio);
  if (!aceito) {
    const std::string motivo = texto_do_motivo(resposta);
    g_.log(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> " + motivo + ", ignorado");
    _recusa(user, nick, e.nome, motivo);
    return;
  }

  // 8-9: booking and the accepted line.
  pending[user] += 1;
  if (!free) drops_last[user] = g_.relogio_mono();
  g_.log(nucleo::maiusculas(rotulo) + " FILA +1: " + nucleo::de_fora(nick) + " escolheu " + e.nome +
         " (posição " + texto_do_motivo(resposta) + ")");
}

}  // namespace principal
