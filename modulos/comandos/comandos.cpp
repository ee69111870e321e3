// The Commands mode: creation, settings, the chat services, the queue's loop and the run of one
// request.
#include "modulos/comandos/comandos.hpp"

#include <cmath>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"

namespace modulos::comandos {

using modo_fila::agora;
using modo_fila::Pedido;

namespace {

// The short name of the failure being handled ("runtime_error", "KeyError" for a record the
// builder could not use).
std::string tipo_da_falha() {
  // `throw;` rethrows the exception being handled, so this may only be called from inside a catch
  // block; with none in flight the program ends. ErroPar comes first because its own `tipo` text
  // is wanted, not the name of its C++ type.
  try {
    throw;
  } catch (const cl::ErroPar& e) {
    return e.tipo;
  } catch (const std::exception& e) {
    return nucleo::nome_do_tipo(e);
  } catch (...) {
    return "erro";
  }
}

}  // namespace

const std::string AJUDA =
    "  comandoteste <pedido>            (modo Comandos) faz o pedido na hora, como se o chat tivesse escrito. Ex.: "
    "comandoteste 3 zumbis";

// One row drives both directions: the "config" route clamps a body field with it before storing,
// and _cfg_painel reads the setting back inside the same range. A body with segundos 900 stores
// 300, and one with segundos null stores 5. The ranges of comandos_segundos, comandos_fila_maxima
// and comandos_validade_segundos are written again in _seg, enfileirar and _passo, so a change
// here has to be made there too.
const std::array<Limite, 13> LIMITES = {{
    {"segundos", "comandos_segundos", 1, 300, 5},
    {"cooldown", "comandos_cooldown_segundos", 0, 600, 20},
    {"fila_maxima", "comandos_fila_maxima", 1, 500, 30},
    {"por_pessoa", "comandos_por_pessoa", 1, 20, 1},
    {"validade", "comandos_validade_segundos", 10, 3600, 120},
    {"max_mobs", "comandos_max_mobs", 1, 200, 10},
    {"max_itens", "comandos_max_itens", 1, 2304, 64},
    {"max_efeito_s", "comandos_max_efeito_s", 1, 3600, 120},
    {"max_nivel", "comandos_max_nivel", 1, 255, 5},
    {"max_xp", "comandos_max_xp", 1, 1000, 30},
    {"tp_raio", "comandos_tp_raio", 100, 29999, 3000},
    {"tp_max", "comandos_tp_max", 100, 29999999, 29999},
    {"tp_blocos_max", "comandos_tp_blocos_max", 1, 5000, 300},
}};

// The empty answer is what tipo_valido tests, so it must stay reserved for unknown words. A new
// kind needs a line here and a branch in _lista and _validos, whose last branches take whatever is
// left.
std::string_view CHAVE(std::string_view tipo) {
  if (tipo == "comandos") return "comandos_ligados";
  if (tipo == "mobs") return "comandos_mobs";
  if (tipo == "itens") return "comandos_itens";
  if (tipo == "efeitos") return "comandos_efeitos";
  return "";
}

bool tipo_valido(std::string_view tipo) { return !CHAVE(tipo).empty(); }

Info INFO() {
  return {"comandos", "Modo Comandos", "1.00",
          "O chat escreve “tp”, “64 diamantes”, “zumbi”, “chuva”… e acontece no seu jogo. Você liga e desliga cada "
          "comando, mob, item e efeito.",
          false};
}

// The loaders are only wrapped here; nothing is read until uma_vez calls them at the first use of
// a catalogue.
Dependencias dependencias_do_programa() {
  Dependencias d;
  d.carregar_catalogo = [] { return programa::drops_logica::carregar_catalogo(); };
  d.carregar_mobs = [] { return programa::aleatorio_logica::carregar_mobs(); };
  return d;
}

Definicao definicao() {
  return {"comandos", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, dependencias_do_programa());
          }};
}

double _limitar(const json& v, double mn, double mx, double padrao) { return modo_fila::limitar(v, mn, mx, padrao); }

// A value that is not text is judged by its JSON form: the number 1 becomes "1" and is on, while 2
// and 1.0 ("1.0") are off. Null, which the routes pass for an absent field, is off.
bool _bool(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_null()) return false;
  const std::string t = nucleo::minusculas(v.is_string() ? v.get<std::string>() : v.dump());
  return t == "1" || t == "true" || t == "sim" || t == "on";
}

// _modo_ant starts from the current mode, so the first _passo sees no change that did not happen.
// The two services registered below hold `this`, so the module must stay alive for as long as they
// can be called.
Modulo::Modulo(Contexto& ctx, Dependencias deps) : jogo(ctx), ctx_(ctx), deps_(std::move(deps)) {
  comandos = {"comandoteste"};
  ajuda = {AJUDA};
  _modo_ant = ligado();
  ctx_.servicos.por<AssinaturaEntender>(std::string(MODO) + "_entender",
                                        [this](const std::string& t) { return entender(t); });
  ctx_.servicos.por<AssinaturaEnfileirar>(
      std::string(MODO) + "_enfileirar", [this](const std::string& user, const std::string& nick, const json& escolha,
                                                const json& detalhe, const std::string& nome, bool prio) {
        // The service takes `escolha` as JSON because entender returns it that way; a value that
        // is not text is passed on as its JSON form.
        return enfileirar(user, nick, escolha.is_string() ? escolha.get<std::string>() : escolha.dump(), detalhe,
                          nome, prio);
      });
}

// ---- settings -------------------------------------------------------------------------------------

// The shared snapshot, never copied: the module's steps read it several times a second.
Foto Modulo::cfg() const {
  if (auto f = ctx_.cfg()) return f;
  // Gives callers an empty object when there are no settings yet, so they can dereference the
  // result without testing it.
  static const Foto vazio = std::make_shared<const json>(json::object());
  return vazio;
}

bool Modulo::ligado() const { return modo_fila::modo_chat(*cfg()) == MODO; }

cl::Estado Modulo::_estado_cfg() const {
  auto f = ctx_.cfg();
  return f ? cl::Estado(std::shared_ptr<const json>(f)) : cl::Estado(json::object());
}

double Modulo::_seg() const {
  return modo_fila::limitar_cfg(*cfg(), "comandos_segundos", 1, 300, static_cast<double>(cl::padrao("comandos_segundos").valor));
}

std::string Modulo::_jogador() const {
  // Keeps the snapshot alive while `c` refers into it; a reference taken straight from *cfg()
  // could dangle once the temporary pointer is gone and the settings are replaced.
  const Foto foto = cfg();
  const json& c = *foto;
  auto it = c.find("jogador");
  if (it == c.end() || !it->is_string()) return "";
  const std::string j = it->get<std::string>();
  // A missing, non-text or invalid name ends as "", so callers have one single case for "no
  // player".
  return cl::jogador_valido(j) ? j : "";
}

namespace {

// The catalogue in `campo`, loaded under `m` at its first use; a failed load stores nothing, so
// the next call tries again.
template <class C>
std::shared_ptr<const C> uma_vez(std::mutex& m, std::shared_ptr<const C>& campo,
                                 const std::function<std::shared_ptr<const C>()>& carregar) {
  // Held through the load, so two threads asking at once do not load twice; the second waits and
  // gets the stored pointer. Both catalogues share this mutex, so a loader must not call cat_itens
  // or cat_mobs itself.
  std::lock_guard g(m);
  if (!campo) {
    auto c = carregar ? carregar() : nullptr;
    if (!c) throw std::runtime_error("catálogo vazio");
    campo = std::move(c);
  }
  return campo;
}

}  // namespace

std::shared_ptr<const cl::Catalogo> Modulo::cat_itens() { return uma_vez(m_cat_, cat_itens_, deps_.carregar_catalogo); }

std::shared_ptr<const cl::CatalogoMobs> Modulo::cat_mobs() { return uma_vez(m_cat_, cat_mobs_, deps_.carregar_mobs); }

// ---- chat services --------------------------------------------------------------------------------

Entendido Modulo::entender(const std::string& texto) {
  // On success `escolha` holds the command id, `detalhe` its parameters and `nome` the text to
  // show. On refusal `escolha` is null and `detalhe` holds the reason. An exception, such as a
  // catalogue that fails to load, takes the refusal form too, so callers test only `escolha`.
  try {
    const cl::Estado est = _estado_cfg();
    auto ci = cat_itens();
    auto cm = cat_mobs();
    auto r = cl::entender(texto, est, ci.get(), cm.get());
    if (!r.aceito()) return {json(), json(r.texto), ""};
    return {json(*r.cmd), std::move(r.par), r.texto};
  } catch (...) {
    return {json(), json("erro ao entender o pedido (" + tipo_da_falha() + ")"), ""};
  }
}

std::pair<bool, json> Modulo::enfileirar(const std::string& user, const std::string& nick, const std::string& cmd,
                                         const json& par, const std::string& nome, bool prioridade) {
  // The cap is read before the queue's lock, at every call; 12.9 is 12.
  const auto limite = static_cast<long long>(std::trunc(modo_fila::limitar_cfg(
      *cfg(), "comandos_fila_maxima", 1, 500, static_cast<double>(cl::padrao("comandos_fila_maxima").valor))));
  // The request is stamped with agora(), the same clock _passo hands to tirar_frente together with
  // the expiry.
  return fila.enfileirar(Pedido{user, nick, cmd, 1, nome, agora(), prioridade, par}, limite);
}

// ---- the queue ------------------------------------------------------------------------------------

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  // The lambda and the address of erro_log_t both point into this module, so it has to outlive the
  // task.
  r.push_back(modo_fila::laco(ctx_, [this] { return _passo(); }, "COMANDOS", "erro no modo Comandos: ", &erro_log_t));
  return r;
}

// The queue is emptied in one call and the removals are announced afterwards, one by one. The
// count is what the "limpar" route reports.
std::size_t Modulo::_esvaziar() {
  auto fora = fila.tirar_tudo();
  for (const auto& p : fora) jogo.sair_da_fila(p);
  return fora.size();
}

nucleo::awaitable<void> Modulo::_passo() {
  // 1: the mode watch.
  const bool lig = ligado();
  // Acts on the change only: leaving the mode drops what was waiting, so old requests do not run
  // when the mode comes back.
  if (lig != _modo_ant) {
    _modo_ant = lig;
    if (!lig) _esvaziar();
  }
  if (!lig) {
    // enfileirar does not look at the mode, so a request can still arrive while it is off; it is
    // dropped at the next step.
    if (!fila.vazia()) _esvaziar();
    co_return;
  }
  // 2-3: paused; the wait between requests.
  if (jogo.pausado()) co_return;
  const double t = agora();
  {
    std::lock_guard g(fila.lock);
    // Returns before anything leaves the queue, so requests keep their place during the wait that
    // _executar set.
    if (t < st_.proximo_em) co_return;
  }
  // 4: the game's readiness is asked once, outside the queue's lock.
  const bool pronto = jogo.jogo_responde();
  const double validade = modo_fila::limitar_cfg(*cfg(), "comandos_validade_segundos", 10, 3600,
                                                 static_cast<double>(cl::padrao("comandos_validade_segundos").valor));
  // 5-8: expired requests at the head are reported; the first live one runs.
  for (;;) {
    // `t`, the expiry and the readiness stay the same for the whole loop. An empty result means
    // there is nothing to run now; the flag in `second` marks an expired request. Expired ones are
    // cleared in a row within one step, without a wait between them.
    auto frente = fila.tirar_frente(t, validade, pronto);
    if (!frente) co_return;
    Pedido p = std::move(frente->first);
    jogo.sair_da_fila(p);
    if (frente->second) {
      _falha(p, "esperou demais na fila");
      continue;
    }
    // One live request per step: _executar sets proximo_em, and the next step checks it before
    // taking another.
    auto aw = _executar(std::move(p));
    co_await std::move(aw);
    co_return;
  }
}

void Modulo::recente(json r) {
  // Takes no lock itself: the caller must hold fila.lock, as _executar and _falha do.
  st_.recentes.push_front(std::move(r));
  while (st_.recentes.size() > 12) st_.recentes.pop_back();
}

nucleo::awaitable<void> Modulo::_executar(Pedido p) {
  std::vector<std::string> linhas;
  try {
    // The lines are built from the stored id and parameters with the settings and player of this
    // moment, not those of when the request was queued. A failure here or in the zone check leaves
    // proximo_em alone, so the next request need not wait.
    const cl::Estado est = _estado_cfg();
    const std::string jogador = _jogador();
    auto ci = cat_itens();
    auto cm = cat_mobs();
    linhas = cl::comandos_para(p.id, p.par, jogador, p.nick, &est, ci.get(), cm.get());
  } catch (...) {
    _falha(p, "não consegui montar o comando (" + tipo_da_falha() + ")");
    co_return;
  }
  if (linhas.empty()) {
    _falha(p, "nada para fazer");
    co_return;
  }
  // Lines that change blocks (void, fire, TNT...) pass the program's zone guard like a block request.
  using Guarda = nucleo::awaitable<std::pair<std::string, std::vector<std::string>>>(std::vector<std::string>);
  // The guard is optional: when no such service is registered the lines go on unchanged.
  if (const auto* guardar = ctx_.servicos.achar<Guarda>("zonas_guardar"); guardar && *guardar) {
    std::pair<std::string, std::vector<std::string>> g;
    std::optional<FalhaModulo> falhou;
    try {
      auto aw = (*guardar)(linhas);
      g = co_await std::move(aw);
    } catch (...) {
      falhou = falha_do_modulo();  // cancellation passes
    }
    // When the guard itself fails the request is dropped, because its lines could not be checked.
    if (falhou) {
      // The card and the console get the reason; the type and the library's words, the diary.
      ctx_.diario("COMANDOS", "zonas protegidas sem conferir: " + falhou->completa, false);
      _falha(p, "não consegui conferir as zonas protegidas (" + falhou->motivo + ")");
      co_return;
    }
    if (!g.first.empty()) {
      _falha(p, "zona protegida (" + g.first + ")");
      co_return;
    }
    // The guard's own list replaces the one built above, so what it returned is what gets sent.
    linhas = std::move(g.second);
  }
  // Lines go in order and the first failure ends the request. Lines already sent are not undone,
  // and the request does not return to the queue.
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    auto aw = jogo.mc_motivo(linhas[i]);
    if (const auto motivo = co_await std::move(aw)) {
      _falha(p, motivo->motivo, motivo->pode_ter_rodado(), motivo->na_linha);
      std::lock_guard g(fila.lock);
      // A game failure waits a fixed 2 seconds instead of the configured wait. _falha takes
      // fila.lock on its own, so it is called before the lock is taken here.
      st_.proximo_em = agora() + 2.0;
      co_return;
    }
    if (i % 6 == 5) co_await nucleo::dormir(0.15);
  }
  const double seg = _seg();
  // Two clocks are in use: wall time is for display in the records, while agora() measures the
  // waits.
  const double parede = nucleo::relogio().parede();
  {
    std::lock_guard g(fila.lock);
    st_.total += 1;
    // The wait counts from the end of the sending, so a long request does not use up its own
    // pause.
    st_.proximo_em = agora() + seg;
    st_.ultimo = json{{"nick", p.nick}, {"nome", p.nome}, {"t", parede}, {"ok", true}};
    recente({{"nick", nucleo::cortar(p.nick, 30)}, {"nome", p.nome}, {"ok", true}, {"t", parede}});
  }
  ctx_.log("COMANDOS: " + nucleo::de_fora(p.nick) + " -> " + p.nome);
  jogo.painel_evento({{"nick", p.nick}, {"bloco", p.nome}, {"ok", true}, {"seg", 0.0}});
  std::optional<FalhaModulo> falhou;
  // The request is already recorded as done, so a notice that fails goes to the diary only and
  // changes neither the result nor the wait.
  try {
    auto aw = jogo.avisar(p.nick, p.nome);
    co_await std::move(aw);
  } catch (...) {
    falhou = falha_do_modulo();  // cancellation passes
  }
  if (falhou) ctx_.diario_falha("COMANDOS", "não consegui avisar na tela: ", *falhou);
}

// Records the failure under the lock, then writes the console line and tells the panel after
// releasing it. It leaves `total`, `ultimo` and proximo_em alone; a caller that wants a pause sets
// it.
void Modulo::_falha(const Pedido& p, const std::string& motivo, bool pode_ter_rodado, const std::string& na_linha) {
  const double parede = nucleo::relogio().parede();
  {
    std::lock_guard g(fila.lock);
    st_.ultimo_erro = motivo;
    json r{{"nick", nucleo::cortar(p.nick, 30)}, {"nome", p.nome}, {"ok", false}, {"motivo", motivo}, {"t", parede}};
    // The key exists only in this case, so a record without it is a plain failure.
    if (pode_ter_rodado) r["estado"] = modo_fila::ESTADO_PODE_TER_RODADO;
    recente(std::move(r));
  }
  ctx_.log("COMANDOS: o pedido de " + nucleo::de_fora(p.nick) + " (" + p.nome +
           (pode_ter_rodado ? ") pode ter sido feito: " : ") não foi feito: ") + (na_linha.empty() ? motivo : na_linha));
  jogo.painel_falha(p, motivo, pode_ter_rodado);
}

Modulo::Status Modulo::status() const {
  // Returns a copy, so the caller can read it without holding the lock.
  std::lock_guard g(fila.lock);
  return st_;
}

}  // namespace modulos::comandos
