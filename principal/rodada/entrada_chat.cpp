// The chat intake of the block mode: the admission rules of one comment, the repetition rule and
// the refusal record shown on the panel.
#include <algorithm>
#include <cmath>
#include <limits>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/config/config.hpp"
#include "principal/rodada/regras_chat.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

constexpr double REP_AVISO_SEGUNDOS = 8.0;
constexpr double RECUSA_PAINEL_SEGUNDOS = 6.0;
constexpr std::size_t RECUSA_PAINEL_MAX = 400;
// Trimming happens in blocks: the 101st entry removes the oldest 50 and leaves 51, so the vector
// is not shifted on each request.
constexpr std::size_t RECENTES_MAX = 100;
constexpr std::size_t RECENTES_CORTE = 50;

std::string primeiros(std::string_view s, std::size_t n) { return nucleo::cortar(s, n); }

struct ModoModulo {
  const char* modo;
  const char* rotulo;
};
// A mode not listed here falls through to the block rules in on_chat.
constexpr ModoModulo MODOS_MODULO[] = {
    {"drops", "Drops"}, {"aleatorio", "Aleatório"}, {"comandos", "Comandos"}};

}  // namespace

void State::on_chat(const std::string& user, const std::string& nick, const std::string& text,
                    bool free, std::optional<bool> follower) {
  anotar_nos_relatos(user, nick);
  auto snap = cfg();
  const Json& c = *snap;
  // The rules object is held in a local so that r stays valid for the whole call. The helpers
  // called below fetch the configuration themselves.
  const auto regras_agora = regras(snap);
  const RegrasChat& r = *regras_agora;

  // 1-3: pause, length, content.
  if (paused) {
    g_.log_file("comentario de " + nucleo::de_fora(nick) + ": '" + nucleo::de_fora(primeiros(text, 60)) +
                "' -> ignorado (programa PAUSADO)");
    return;
  }
  if (static_cast<long long>(nucleo::tamanho(text)) > r.tamanho_maximo_comentario) {
    g_.log_file("comentario de " + nucleo::de_fora(nick) + ": '" + nucleo::de_fora(primeiros(text, 60)) +
                "' -> ignorado (muito longo)");
    return;
  }
  // A comment with nothing left after normalising is dropped without even a file entry.
  if (!g_.vocabulario.norm || g_.vocabulario.norm(text).empty()) return;

  // 4: the module chat modes take it from here.
  const std::string modo = modo_do_chat(c);
  for (const auto& m : MODOS_MODULO)
    if (modo == m.modo) {
      on_chat_drops(user, nick, text, free, follower, m.modo, m.rotulo);
      return;
    }

  // 5: block name.
  auto achado = resolver_bloco(text, nick);
  if (!achado) {
    g_.log_file("comentario de " + nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> nao e um bloco");
    return;
  }
  const std::string bid = *achado;

  // 6: forbidden in every dimension.
  if (g_.is_blocked(snap, bid)) {
    g_.log(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> bloco proibido (" + bid + "), ignorado");
    _recusa(user, nick, bid, "bloco proibido");
    return;
  }

  // 7: followers only.
  if (!free && need_follow() && !always(user)) {
    // The two flags keep these notices from repeating with each comment. Once the information has
    // been seen, a later comment without it no longer raises the warning.
    if (follower.has_value() && !follow_info_seen) {
      follow_info_seen = true;
      g_.log("OK: o TikFinity informa se a pessoa segue você. O filtro de seguidores está "
             "funcionando.");
    } else if (!follower.has_value() && !follow_info_seen && !follow_warned) {
      follow_warned = true;
      g_.log("AVISO: o TikFinity não mandou a informação de 'segue ou não'. Por isso só passa "
             "quem está em seguidores.txt (quem seguir durante a live entra sozinho). Rode com "
             "--debug e me mande uma linha de comentário.");
    }
    // An empty optional does not equal true, so unknown is not taken for following. The call comes
    // before the lookup so that a newly reported follower can pass with this very comment.
    if (follower == true) add_follower(user);
    if (!followers.count(user)) {
      const std::string linha = nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> não segue você, ignorado";
      // The insertion succeeds only on a person's first refusal, which goes to the console;
      // further ones go to the log file alone.
      if (denied_seen.insert(user).second)
        g_.log(linha);
      else
        g_.log_file(linha);
      _recusa(user, nick, bid, "não segue você");
      return;
    }
  }

  // 8: repetition.
  if (!free) {
    long long falta = repeticao_faltam(bid);
    if (falta > 0) {
      // Blocks of one group share the wait, so the request that blocks this one may be for another
      // id. The message then names that block.
      const std::string ultimo = ultimo_do_grupo(bid);
      std::string linha = nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> " + nome_bloco(bid);
      if (ultimo != bid)
        linha += " não pode agora: " + nome_bloco(ultimo) +
                 " foi pedido há pouco (dividem a espera), só pode de novo depois de mais " +
                 std::to_string(falta) + " bloco(s) diferente(s)";
      else
        linha += " foi pedido há pouco, só pode de novo depois de mais " + std::to_string(falta) +
                 " bloco(s) diferente(s)";
      // Both windows on the monotonic clock: a change of the computer's time keeps no warning or
      // panel record hidden.
      const double agora = g_.relogio_mono();
      auto it = rep_avisado.find(bid);
      // Minus infinity makes the first warning for a block pass the time test without a special
      // case.
      const double antes = it == rep_avisado.end() ? -std::numeric_limits<double>::infinity() : it->second;
      if (agora - antes > REP_AVISO_SEGUNDOS) {
        rep_avisado[bid] = agora;
        g_.log(linha);
      } else {
        g_.log_file(linha);
      }
      _recusa(user, nick, bid, "repetido: faltam " + std::to_string(falta));
      return;
    }
  }

  // 9: per-person wait; an elapsed time equal to the wait passes.
  const double cd = r.cooldown_por_pessoa_segundos;
  if (cd > 0 && !free && !always(user)) {
    auto it = last_ok.find(user);
    if (it != last_ok.end()) {
      const double last = it->second;
      const double passou = g_.relogio_mono() - last;
      if (passou < cd) {
        // Whole seconds plus one, so the message never says 0: a wait of 30 with 12.4 elapsed
        // leaves 17.6 and shows 18.
        const long long falta = static_cast<long long>(std::trunc(cd - passou)) + 1;
        const std::string linha = nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> espere " + std::to_string(falta) +
                                  "s para pedir de novo, ignorado";
        auto w = cool_warned.find(user);
        // The value stored is the time of the accepted request, not of the warning. It gives one
        // console line per waiting period, and a newly accepted request allows the next. Exact
        // comparison works because the number is a plain copy.
        if (w == cool_warned.end() || w->second != last) {
          cool_warned[user] = last;
          g_.log(linha);
        } else {
          g_.log_file(linha);
        }
        _recusa(user, nick, bid, "espere " + std::to_string(falta) + "s");
        return;
      }
    }
  }

  // 10: capacity.
  if (static_cast<long long>(queue.qsize()) >= r.fila_maxima) {
    g_.log(nucleo::de_fora(nick) + ": fila cheia, ignorado");
    _recusa(user, nick, bid, "fila cheia");
    return;
  }

  // 11: per-person limit.
  auto pend = pending.find(user);
  // Looked up with find, so a refused person gets no entry in pending. Unlike the followers,
  // repetition and wait rules, this limit also holds for free requests.
  if ((pend == pending.end() ? 0 : pend->second) >= r.pedidos_na_fila_por_pessoa) {
    g_.log_file(nucleo::de_fora(nick) + ": '" + nucleo::de_fora(text) + "' -> já tem pedido na fila, ignorado");
    _recusa(user, nick, bid, "já tem pedido na fila");
    return;
  }

  // 12: admission.
  pending[user] += 1;
  const double agora = g_.relogio_mono();
  // A free request does not start the person's wait.
  if (!free) last_ok[user] = agora;
  const bool prio = prioridade_ligada() && eh_seguidor(user, follower);
  const std::size_t posicao =
      queue.put_nowait_prioridade(PedidoBloco{user, nick, bid, false, agora}, prio);
  // The newest block goes at the back; the repetition helpers below scan from that end.
  recentes.push_back(bid);
  if (recentes.size() > RECENTES_MAX)
    recentes.erase(recentes.begin(), recentes.begin() + RECENTES_CORTE);
  std::string linha = "FILA +1: " + nucleo::de_fora(nick) + " pediu " + nome_bloco(bid) + " (posição " +
                      std::to_string(posicao);
  // A position before the last means plain requests were overtaken. With 5 waiting, 2 of them
  // priority, a new priority request gets position 3 of 6. With only priority items ahead it is
  // last, and nothing is said.
  if (prio && posicao < queue.qsize()) linha += ", seguidor passou na frente";
  g_.log(linha + ")");
}

void State::_recusa(std::string_view user, std::string_view nick, std::string_view bid,
                    std::string_view motivo) {
  try {
    const double agora = g_.relogio_mono();
    // Reduces the reason to its first word: "repetido: faltam 3" gives "repetido" and "espere 12s"
    // gives "espere". Otherwise the changing number would make each refusal look new and defeat
    // the time window.
    std::string_view palavra = motivo.substr(0, motivo.find(':'));
    palavra = palavra.substr(0, palavra.find(' '));
    std::string k;
    // The separator keeps the fields apart; without it "ab" with "c" and "a" with "bc" would give
    // the same key.
    k.append(user).push_back('\x1f');
    k.append(bid).push_back('\x1f');
    k.append(palavra);
    auto it = _rec_t.find(k);
    // A suppressed refusal does not renew the time, so someone who keeps insisting still appears
    // again once the six seconds are over.
    if (it != _rec_t.end() && agora - it->second < RECUSA_PAINEL_SEGUNDOS) return;
    _rec_t[k] = agora;
    // Clearing everything bounds the memory used; the cost is that some refusals may show again
    // before their window ends.
    if (_rec_t.size() > RECUSA_PAINEL_MAX) _rec_t.clear();
    Json campos = {{"nick", std::string(nick)},
                   {"bloco", nome_bloco(bid)},
                   {"ok", false},
                   {"ign", true},
                   {"motivo", std::string(motivo)}};
    g_.painel_evento("bloco", campos);
  } catch (...) {
    // A refusal record must never fail the refusal itself.
  }
}

bool State::livre_repeticao(std::string_view bid) {
  const auto regras_agora = regras(cfg());
  const RegrasChat& r = *regras_agora;
  const std::string b(bid);
  return r.blocos_sem_limite.count(b) > 0 || r.padrao_livre(b);
}

std::unordered_set<std::string> State::grupo_repeticao(std::string_view bid) {
  const auto regras_agora = regras(cfg());
  const RegrasChat& r = *regras_agora;
  const std::string b(bid);
  // The first group that holds the block wins. A block without a group forms a group of its own,
  // so callers need no special case.
  for (const auto& g : r.grupos_repeticao)
    if (g.count(b)) return g;
  return {b};
}

long long State::repeticao_faltam(std::string_view bid) {
  const long long n = regras(cfg())->blocos_repetidos_apos;
  if (n <= 0 || livre_repeticao(bid)) return 0;
  const auto grupo = grupo_repeticao(bid);
  // Capped at the history's length; otherwise the subtraction in the loop bound would wrap around
  // with a short history.
  const std::size_t olhar = std::min<std::size_t>(static_cast<std::size_t>(n), recentes.size());
  std::size_t idx = recentes.size();
  // Scans from the newest entry back over at most n entries. The index stays at size() when
  // nothing is found, meaning the wait is over.
  for (std::size_t i = recentes.size(); i > recentes.size() - olhar; --i)
    if (grupo.count(recentes[i - 1])) {
      idx = i - 1;
      break;
    }
  if (idx == recentes.size()) return 0;
  // With n = 5, ten entries and the latest match at index 7, two requests came after it, so 5 - 2
  // = 3 are still missing.
  return n - static_cast<long long>(recentes.size() - 1 - idx);
}

std::string State::ultimo_do_grupo(std::string_view bid) {
  const auto grupo = grupo_repeticao(bid);
  for (auto it = recentes.rbegin(); it != recentes.rend(); ++it)
    if (grupo.count(*it)) return *it;
  // With no match in the history the block itself is returned, which on_chat reads as having no
  // other block to name.
  return std::string(bid);
}

void State::esquecer_bloco(std::string_view bid) {
  for (auto it = recentes.rbegin(); it != recentes.rend(); ++it)
    if (*it == bid) {
      // A reverse iterator's base() points one element past it, hence the step before converting.
      // Only the latest occurrence goes, so earlier requests for the same block still count;
      // returning at once avoids using the invalidated iterator.
      recentes.erase(std::next(it).base());
      return;
    }
}

}  // namespace principal
