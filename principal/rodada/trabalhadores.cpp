// The block-request worker and the celebration queues.
#include "principal/rodada/trabalhadores.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>

#include "nucleo/contexto.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/rodada/pedido_bloco.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

namespace {

// A setting read as a number; `ausente` when the key is missing or empty; throws for a value that
// is no number.
double numero_da_chave_ou(const json& cfg, const char* chave, double ausente) {
  auto it = cfg.find(std::string_view(chave));
  if (it == cfg.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    return ausente;
  if (auto v = nucleo::para_real(*it)) return *v;
  throw std::invalid_argument(std::string(chave) + " não é um número: " + it->dump());
}

// A timing setting of the worker read as the intake reads its own (fila_maxima): a value of the
// wrong type is told once, as the settings' warning, and its default is used; it never passes
// for a failure of the game.
double numero_ou_padrao(State& state, const json& cfg, const char* chave, double ausente, double padrao) {
  auto it = cfg.find(std::string_view(chave));
  if (it == cfg.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    return ausente;
  auto v = nucleo::para_real(*it);
  if (v && std::isfinite(*v)) return *v;
  // One warning per key and value.
  if (state.avisos_trabalhador.insert(std::string(chave) + "=" + it->dump()).second)
    state.ganchos().log("Aviso: configuração '" + std::string(chave) + "' com valor inválido (" +
                        it->dump() + "), usando " + nucleo::str_inteiro(static_cast<long long>(padrao)));
  return padrao;
}

// The slow-request notice's figures: the interval as it was set (up to two decimals, none when
// whole); the request's time with one decimal, or two when one would not read as more than the
// interval.
std::string intervalo_do_aviso(double s) {
  std::string t = nucleo::fixo(s, 2);
  while (t.size() > 1 && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}
std::string gasto_do_aviso(double gasto, double intervalo) {
  return std::round(gasto * 10.0) / 10.0 > intervalo ? nucleo::fixo(gasto, 1) : nucleo::fixo(gasto, 2);
}

}  // namespace

// ---- celebrations

void celebrar(State& state, std::string motivo, FnAviso fn, json args, nucleo::Fila<Aviso>* fila) {
  nucleo::Fila<Aviso>& f = fila ? *fila : state.comemoracoes;
  if (f.tamanho() >= MAX_COMEMORACOES) {
    diario("COMEMORACAO", "fila de comemorações cheia (100): aviso '" + motivo + "' PERDIDO", true);
    return;
  }
  EventoPtr ev = evento_atual();
  ev_open(ev);
  f.put_nowait(Aviso{std::move(motivo), std::move(fn), std::move(args), ev,
                     state.ganchos().relogio_mono()});
}

namespace {

std::string texto_arg(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

json entrada_agora(State& state, const Aviso& a, bool seguidor) {
  json e = json::object();
  const bool tem = a.args.is_array();
  e["nick"] = tem && !a.args.empty() ? nucleo::cortar(texto_arg(a.args[0]), 40) : std::string();
  // On the monotonic clock: the panel's seconds on screen do not jump with the computer's time.
  e["m0"] = state.ganchos().relogio_mono();
  std::string gift;
  long long x = 0;
  if (!seguidor && tem && a.args.size() >= 2) {
    std::string bruto = texto_arg(a.args[1]);
    gift = state.ganchos().nome_presente(bruto);
    if (gift.empty()) gift = bruto;
  }
  if (!seguidor && tem && a.args.size() >= 3) {
    auto v = nucleo::para_inteiro(a.args[2]);
    if (!v) throw std::invalid_argument("quantidade do presente não é um número: " + a.args[2].dump());
    x = *v;
  }
  e["gift"] = gift;
  e["x"] = x;
  return e;
}

boost::asio::awaitable<void> rodar_aviso(State& state, FnAviso fn, json args) {
  auto aw = fn(state, args);
  co_await std::move(aw);
}

boost::asio::awaitable<void> esconder_barra(State& state, json cfg) {
  std::exception_ptr falha;
  try {
    auto aw = state.ganchos().barra_esconder(cfg, "seguir");
    co_await std::move(aw);
  } catch (...) {
    falha = std::current_exception();
  }
  if (falha && nucleo::e_cancelamento(falha)) std::rethrow_exception(falha);
}

// One notice on screen, inside the worker's guarded block.
boost::asio::awaitable<void> mostrar(State& state, const Aviso& a, bool seguidor, double espera) {
  auto& g = state.ganchos();
  const char* tipo = seguidor ? "seguidor" : "presente";
  state.agora_com[tipo] = entrada_agora(state, a, seguidor);
  if (espera > 3.0)
    diario("COMEMORACAO",
           "esperou " + nucleo::fixo(espera, 1) + "s na fila antes de aparecer na tela", true, false);
  g.log("[comemoração] " + a.motivo);
  if (!seguidor) {
    auto aw = rodar_aviso(state, a.fn, a.args);
    co_await std::move(aw);
    co_return;
  }
  bool travou = false;
  try {
    auto aw = nucleo::com_prazo(rodar_aviso(state, a.fn, a.args), LIMITE_AVISO_SEGUIDOR);
    co_await std::move(aw);
  } catch (const nucleo::TempoEsgotado&) {
    travou = true;
  }
  if (!travou) co_return;
  g.log("[comemoração] o aviso '" + a.motivo + "' travou por mais de 60 s: seguindo para o próximo");
  diario("COMEMORACAO", "aviso '" + a.motivo + "' travou (60 s): soltei e a fila continua", true);
  auto cfg = state.cfg();
  auto aw = esconder_barra(state, *cfg);
  co_await std::move(aw);
}

}  // namespace

boost::asio::awaitable<void> worker_comemoracao(State& state, nucleo::Fila<Aviso>* fila) {
  nucleo::Fila<Aviso>& f = fila ? *fila : state.comemoracoes;
  const bool seguidor = &f == &state.seguidores_q;
  const char* tipo = seguidor ? "seguidor" : "presente";
  for (;;) {
    auto pega = f.get();
    Aviso a = co_await std::move(pega);
    const double espera = state.ganchos().relogio_mono() - a.t_in;
    auto anterior = definir_evento(a.ev);
    (void)anterior;
    std::exception_ptr falha;
    try {
      auto aw = mostrar(state, a, seguidor, espera);
      co_await std::move(aw);
    } catch (...) {
      falha = std::current_exception();
    }
    const bool cancelado = falha && nucleo::e_cancelamento(falha) && nucleo::tarefa_cancelada();
    if (falha && !cancelado) {
      try {
        std::rethrow_exception(falha);
      } catch (...) {
        state.ganchos().log("[comemoração] erro: " + motivo_da_falha(falha));
        diario_excecao("comemoração");
      }
    }
    // Closing, whatever happened.
    state.agora_com.erase(tipo);
    restaurar_evento(nullptr);
    ev_done(a.ev);
    if (cancelado) std::rethrow_exception(falha);

    auto cfg = state.cfg();
    double pausa = numero_da_chave_ou(*cfg, "segundos_entre_comemoracoes", 0.5);
    if (f.tamanho() >= 3) pausa = std::min(pausa, 0.1);
    auto dorme = nucleo::dormir(std::max(0.0, pausa));
    co_await std::move(dorme);
  }
}

// ---- the block-request worker

namespace {

struct Pedido {
  PedidoBloco p;
  bool executed = true;
};

// Steps a, b and c of one request, inside the guarded part.
boost::asio::awaitable<void> tratar(State& state, Pedido& r, double t_start,
                                    const std::string& nome) {
  auto& g = state.ganchos();
  auto cfg = state.cfg();
  const double validade = numero_ou_padrao(state, *cfg, "validade_pedido_segundos", 0.0, 180.0);
  const double esperou = t_start - r.p.t_enq;
  if (validade > 0 && esperou > validade) {
    r.executed = false;
    g.log_file("pedido de " + nucleo::de_fora(r.p.nick) + " expirou (" + nucleo::fixo(esperou, 0) +
               "s na fila), descartado");
    g.painel_evento("bloco", json{{"nick", r.p.nick}, {"bloco", nome}, {"ok", false},
                              {"motivo", "expirou na fila"}});
    co_return;
  }
  if (state.paused) {
    r.executed = false;
    g.log_file("pedido de " + nucleo::de_fora(r.p.nick) + " descartado (programa PAUSADO)");
    g.painel_evento("bloco", json{{"nick", r.p.nick}, {"bloco", nome}, {"ok", false},
                              {"motivo", "pausado"}});
    co_return;
  }
  auto trancar = state.engine_lock.trancar();
  auto posse = co_await std::move(trancar);
  // Reaches the console and the diary once the request's first command has left (adiar_escritas).
  g.log("EXECUTANDO: " + nucleo::de_fora(r.p.nick) + " -> " + nome);
  const double t_rp = g.relogio_mono();  // a duration the feed shows: follows time as it passes
  EventoPtr ev_rp = evento_atual();
  PedidoPtr rp = ped_ini("BLOCO", nome, r.p.bid, r.p.nick);
  json ok_rp = "erro";
  std::exception_ptr falha;
  try {
    auto aw = run_request(state, r.p.nick, r.p.bid);
    r.executed = co_await std::move(aw);
    ok_rp = r.executed;
  } catch (...) {
    falha = std::current_exception();
  }
  // A follower the comment brought is on disk before its request ends.
  state.salvar_seguidores();
  ped_fim_valor(rp, ok_rp);
  std::optional<std::string> motivo;
  if (ok_rp == false) motivo = std::exchange(state.motivo_recusa, std::nullopt);
  json campos{{"nick", r.p.nick}, {"bloco", nome}, {"ok", ok_rp},
              {"seg", nucleo::arredondar(g.relogio_mono() - t_rp, 1)},
              {"falhas", ev_rp ? static_cast<long long>(ev_rp->n_falhas()) : 0LL}};
  if (motivo && !motivo->empty()) campos["motivo"] = *motivo;
  // The game took the swap and its reply came cut: the feed tells it may have run, not that it failed.
  if (motivo && *motivo == programa::minecraft::TEXTO_CORTADA) campos["estado"] = ::modulos::modo_fila::ESTADO_PODE_TER_RODADO;
  if (!(falha && nucleo::e_cancelamento(falha))) g.painel_evento("bloco", campos);
  if (falha) std::rethrow_exception(falha);
}

// A request that did not run gives back what its acceptance took: the viewer's cooldown, the
// block's place in the repetition history and a spent gift credit.
void desfazer(State& state, const PedidoBloco& p) {
  state.last_ok.erase(p.user);
  state.esquecer_bloco(p.bid);
  if (!p.used) return;
  auto cfg = state.cfg();
  auto it = cfg->find(std::string_view("devolver_creditos_ao_limpar"));
  if (it != cfg->end() && !nucleo::verdadeiro(*it)) return;
  state.credits.somar(p.user, 1);
  state._save_credits();
}

}  // namespace

boost::asio::awaitable<void> worker(State& state) {
  auto& g = state.ganchos();
  for (;;) {
    auto pega = state.queue.get();
    PedidoBloco tomado = co_await std::move(pega);
    Pedido r;
    r.p = std::move(tomado);
    std::exception_ptr na_porta;
    try {
      auto porta = state.queue_gate.esperar();
      co_await std::move(porta);
    } catch (...) {
      na_porta = std::current_exception();
    }
    if (na_porta) {
      // Stopped while holding the request at the gate: it never ran, so nothing of it is kept.
      state.pendente_menos(r.p.user);
      desfazer(state, r.p);
      std::rethrow_exception(na_porta);
    }
    // From here on the request is in hand: whatever happens, it is closed and its counters settled.
    // Its lines wait until its first command has left.
    adiar_escritas();
    const double t_start = g.relogio_mono();
    state.ult_inicio = t_start;
    const std::string nome = state.nome_bloco(r.p.bid);
    EventoPtr ev = ev_new("PEDIDO", r.p.nick,
                          nome + " (" + r.p.bid + ") | esperou " +
                              nucleo::fixo(t_start - r.p.t_enq, 1) + "s na fila");
    auto anterior = definir_evento(ev);
    (void)anterior;
    std::exception_ptr falha;
    try {
      auto aw = tratar(state, r, t_start, nome);
      co_await std::move(aw);
    } catch (...) {
      falha = std::current_exception();
    }
    const bool cancelado = falha && nucleo::e_cancelamento(falha) && nucleo::tarefa_cancelada();
    if (falha && !cancelado) {
      // A game that did not answer (a step that reads its answer, the position, met the
      // failure) is no fault of the program's: its line, without an error report.
      bool do_programa = true;
      try {
        std::rethrow_exception(falha);
      } catch (const plataforma::ErroHttp&) {
        do_programa = false;
      } catch (...) {
      }
      try {
        g.log("ERRO ao falar com o Minecraft: " + motivo_da_falha(falha) +
              "  (o jogo está aberto, mundo carregado e com o mod do TikFinity?)");
        // Inside its handler, so the report names the failure.
        if (do_programa) {
          try {
            std::rethrow_exception(falha);
          } catch (...) {
            diario_excecao("pedido de bloco");
          }
        }
      } catch (...) {
      }
    }
    // Closing steps.
    ev_done(ev, r.executed ? "" : "(descartado, não rodou)");
    restaurar_evento(nullptr);
    state.pendente_menos(r.p.user);
    if (!r.executed) desfazer(state, r.p);
    if (cancelado) std::rethrow_exception(falha);

    if (!r.executed) {
      auto dorme = nucleo::dormir(0.2);
      co_await std::move(dorme);
      continue;
    }
    // Pacing, measured from the start of the request.
    auto cfg = state.cfg();
    auto it = cfg->find(std::string_view("segundos_entre_pedidos"));
    if (it == cfg->end()) throw std::invalid_argument("segundos_entre_pedidos ausente");
    double intervalo = numero_ou_padrao(state, *cfg, "segundos_entre_pedidos", 8.0, 8.0);
    const double limiar = numero_da_chave_ou(*cfg, "fila_longa_a_partir_de", 0.0);
    const std::size_t esperando = state.queue.qsize();
    const bool longa = std::trunc(limiar) > 0 && static_cast<double>(esperando) >= std::trunc(limiar);
    if (longa) intervalo = std::min(intervalo, numero_da_chave_ou(*cfg, "intervalo_fila_longa", 5.0));
    if (longa != state.modo_rapido) {
      state.modo_rapido = longa;
      g.log(longa ? "Fila com " + std::to_string(esperando) + " pedidos: intervalo reduzido para " +
                        nucleo::fixo(intervalo, 1) + "s até esvaziar."
                  : std::string("Fila normalizada: intervalo de volta ao normal."));
    }
    const double gasto = g.relogio_mono() - t_start;
    // With no interval between requests there is none to be slower than.
    if (intervalo > 0 && gasto > intervalo && !state.warned_slow) {
      state.warned_slow = true;
      g.log("Aviso: este pedido levou " + gasto_do_aviso(gasto, intervalo) + "s, mais que o intervalo de " +
            intervalo_do_aviso(intervalo) +
            "s. O jogo/mod está lento: diminua a profundidade (ex.: 'profundidade 12') ou reduza a "
            "altura (ex.: 'acima 20').");
    }
    auto dorme = nucleo::dormir(std::max(0.0, intervalo - gasto));
    co_await std::move(dorme);
  }
}

}  // namespace principal
