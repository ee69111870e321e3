/*
 * Queues viewers' requests, sends their commands to the game, sorts the replies into ran, refused
 * or may have run, and keeps the state a panel shows. A request enters through enfileirar or
 * na_frente, leaves through the tirar_ calls, and the one in force is held beside the queue as a
 * shared pointer. JogoModo looks its services up by name at each call, and an absent service gives
 * a neutral result instead of an error. PartesModo guards its own fields with the queue's lock, so
 * its panel version comes from one consistent view of queue, pack and counters. laco repeats a
 * mode's step and limits how often a failing one is written down.
 */
#include "modulos/modo_fila/modo_fila.hpp"

#include <algorithm>
#include <filesystem>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace modulos::modo_fila {

namespace fs = std::filesystem;

double agora() { return nucleo::relogio().monotonico(); }

double limitar(const json& v, double mn, double mx, double padrao) {
  auto n = nucleo::para_real(v);
  // The fallback is returned as given, not clamped here; a caller that needs it inside the range
  // must pass one that already is.
  if (!n || std::isnan(*n)) return padrao;
  // The lower bound is applied last, so it wins if mn is above mx. With the range 1 to 60, a
  // setting of 500 gives 60 and -3 gives 1.
  return std::max(mn, std::min(mx, *n));
}

double limitar_cfg(const json& cfg, std::string_view chave, double mn, double mx, double padrao) {
  // Settings that are no object give `padrao` untouched, while a missing key clamps it: with
  // `padrao` 50 and mx 20 the first gives 50, the second 20.
  if (!cfg.is_object()) return padrao;
  auto it = cfg.find(std::string(chave));
  if (it == cfg.end()) return limitar(json(padrao), mn, mx, padrao);
  return limitar(*it, mn, mx, padrao);
}

std::string modo_chat(const json& cfg) {
  // value() falls back only when the key is missing. A stored null or number is kept and dumped
  // below, so null reads as "null" and 5 as "5", which match no mode name.
  json v = cfg.is_object() ? cfg.value("modo_chat", json("chunks")) : json("chunks");
  return nucleo::minusculas(v.is_string() ? v.get<std::string>() : v.dump());
}

bool sorteio_do_modo(const json& cfg, std::string_view modo, const std::function<void(std::string)>& aviso) {
  if (!cfg.is_object()) return false;
  auto it = cfg.find("drops_sorteados");
  // A missing or null setting is an ordinary "no rule" and stays silent; the warning below is for
  // a value of the wrong type that reads as true.
  if (it == cfg.end() || it->is_null()) return false;
  if (!it->is_object()) {
    // A hand-edited value must not stop the modes: it reads as no rule at all.
    if (nucleo::verdadeiro(*it) && aviso) aviso("drops_sorteados não é um mapa; lido como vazio");
    return false;
  }
  auto e = it->find(std::string(modo));
  return e != it->end() && nucleo::verdadeiro(*e);
}

json sorteios(const json& cfg) {
  json r = json::object();
  // No `aviso` is passed, so building the whole map writes no diary line even when the setting is
  // malformed.
  for (auto m : MODOS) r[std::string(m)] = sorteio_do_modo(cfg, m);
  return r;
}

bool modo_valido(std::string_view m) {
  return std::find(std::begin(MODOS), std::end(MODOS), m) != std::end(MODOS);
}

std::optional<std::string> resposta_util(std::optional<std::string> r, std::string_view comando) {
  namespace d = programa::minecraft::detalhe;
  if (r && (d::codigo_do_programa(*r, "SEM_JOGADOR", comando) || d::codigo_do_programa(*r, "SEM_MUNDO", comando)))
    return std::nullopt;
  return r;
}

std::optional<std::string> resposta_entregue(std::optional<std::string> r, std::string_view comando) {
  r = resposta_util(std::move(r), comando);
  if (!r) return r;
  // The codes are looked for in a trimmed copy, but the reply handed back keeps its original
  // blanks.
  const std::string t = nucleo::strip(*r);
  namespace d = programa::minecraft::detalhe;
  for (std::string_view c : {"SEM_JOGADOR", "SEM_MUNDO", "TEMPO", "HTTP"})
    if (d::codigo_do_programa(t, c, comando)) return std::nullopt;
  return r;
}

std::optional<std::string> falha_da_resposta(const std::optional<std::string>& r, std::string_view comando, bool marcar) {
  if (!r) return "o Minecraft não respondeu";
  // `marcar` changes only how the game's words are written. None from here means the command ran,
  // so a caller must read an empty result as success.
  const auto rec = programa::minecraft::recusa_do_jogo(r, comando, marcar);
  if (!rec) return std::nullopt;
  // The game's own words (a refusal, its "ERRO" line) after "o jogo recusou"; the program's codes
  // and the mod's failures in the card's words alone.
  const std::string_view t = programa::minecraft::detalhe::sem_marcas(*r);
  // The prefix needs both conditions: the refusal is attributed to the game, and the text itself
  // carries an "ERRO" code or a recognised refusal. Otherwise the record's own text is used
  // without it.
  if (rec->de == programa::minecraft::DeQuem::jogo &&
      (programa::minecraft::detalhe::codigo_do_programa(t, "ERRO", comando) ||
       programa::minecraft::recusa_no_texto(t, comando)))
    return "o jogo recusou: " + programa::minecraft::motivo_da_resposta(*r, 160, comando, marcar);
  return rec->texto;
}

bool pode_ter_rodado(const std::optional<std::string>& r, std::string_view comando) {
  if (!r) return false;
  namespace mc = programa::minecraft;
  // Falls back on the raw reply when no text can be read out of it. `t` is only a view, so the
  // text read is kept in a named variable that outlives it.
  const auto lido = mc::texto_da_resposta(*r);
  const std::string_view t = mc::detalhe::sem_marcas(lido ? *lido : *r);
  return mc::detalhe::codigo_do_programa(t, mc::RESPOSTA_CORTADA, comando) ||
         mc::detalhe::codigo_do_programa(t, "TEMPO", comando);
}

std::optional<FalhaComando> falha_do_comando(const std::optional<std::string>& r, std::string_view comando) {
  using T = FalhaComando::Tipo;
  if (!r) return FalhaComando{T::sem_resposta, "o Minecraft não respondeu", "o Minecraft não respondeu"};
  const auto rec = programa::minecraft::recusa_do_jogo(r, comando);
  if (!rec) return std::nullopt;
  // The order of the tests matters: pode_ter_rodado also accepts a cut reply, so the channel's
  // case is taken out first and what is left there is reported as a time-out.
  if (rec->de == programa::minecraft::DeQuem::canal) return FalhaComando{T::cortada, rec->texto, rec->texto};
  if (pode_ter_rodado(r, comando)) return FalhaComando{T::tempo, rec->texto, rec->texto};
  // The dereferences rely on the returns above: falha_da_resposta gives none only without a reply
  // or without a refusal, and both cases have already left.
  return FalhaComando{T::recusa, *falha_da_resposta(r, comando), *falha_da_resposta(r, comando, true)};
}

// Falls back on `motivo` when there is no console wording. For example, the prefix "COMANDOS: "
// with no reply gives "COMANDOS: o teste não rodou: o Minecraft não respondeu."
std::string teste_falhou(std::string_view prefixo, const FalhaComando& f) {
  return std::string(prefixo) + (f.pode_ter_rodado() ? "o teste pode ter rodado: " : "o teste não rodou: ") +
         (f.na_linha.empty() ? f.motivo : f.na_linha) + ".";
}

// ---- the queue ------------------------------------------------------------------------------------

std::pair<bool, json> FilaModo::enfileirar(Pedido p, long long limite) {
  // The size check and the insertion share one lock, so two threads cannot both take the last free
  // place. A limit of 0 or less refuses every request, priority ones included.
  std::lock_guard g(lock);
  if (static_cast<long long>(fila_.size()) >= limite) return {false, json("fila cheia")};
  std::size_t i = fila_.size();
  // Priority requests always form a block at the head, which is why the scan can stop at the first
  // plain one. With two priority and one plain request waiting, a new priority one goes to index
  // 2.
  if (p.prio) {
    i = 0;
    while (i < fila_.size() && fila_[i].prio) ++i;
  }
  fila_.insert(fila_.begin() + static_cast<std::ptrdiff_t>(i), std::move(p));
  ++mudancas_;
  // Index 2 is told as position 3, or as 4 while a request is in force.
  return {true, json(static_cast<long long>(i) + 1 + (atual_ ? 1 : 0))};
}

void FilaModo::na_frente(Pedido p) {
  std::lock_guard g(lock);
  // This can push the queue past the limit the mode uses; enfileirar then refuses until enough
  // requests have left.
  fila_.push_front(std::move(p));
  ++mudancas_;
}

std::vector<Pedido> FilaModo::tirar_tudo(bool tambem_atual) {
  std::lock_guard g(lock);
  std::vector<Pedido> r(std::make_move_iterator(fila_.begin()), std::make_move_iterator(fila_.end()));
  fila_.clear();
  // Must be decided before atual_ is reset, since afterwards nothing would show that a request in
  // force was ended. Emptying an already empty queue counts as no change.
  if (!r.empty() || (tambem_atual && atual_)) ++mudancas_;
  if (tambem_atual) atual_.reset();
  return r;
}

std::optional<Pedido> FilaModo::tirar_primeiro() {
  std::lock_guard g(lock);
  if (fila_.empty()) return std::nullopt;
  Pedido p = std::move(fila_.front());
  fila_.pop_front();
  ++mudancas_;
  return p;
}

std::vector<Pedido> FilaModo::tirar_vencidos(double t, double validade) {
  std::lock_guard g(lock);
  std::vector<Pedido> r;
  std::deque<Pedido> ficam;
  // Requests are moved into one of two lists, each keeping its order. The comparison is strict: at
  // t = 100 with a validity of 30, a request from 70 stays and one from 69 leaves.
  for (auto& p : fila_) (t - p.t > validade ? r.emplace_back(std::move(p)) : ficam.emplace_back(std::move(p)));
  fila_ = std::move(ficam);
  if (!r.empty()) ++mudancas_;
  return r;
}

std::optional<std::pair<Pedido, bool>> FilaModo::tirar_frente(double t, double validade, bool pronto) {
  std::lock_guard g(lock);
  if (fila_.empty()) return std::nullopt;
  const bool vencido = t - fila_.front().t > validade;
  // An expired head is taken out even when the mode is not ready, so it cannot hold up the
  // requests behind it. The caller must look at the flag before serving what it gets.
  if (!vencido && !pronto) return std::nullopt;
  std::pair<Pedido, bool> r{std::move(fila_.front()), vencido};
  fila_.pop_front();
  ++mudancas_;
  return r;
}

std::shared_ptr<Atual> FilaModo::atual() const {
  std::lock_guard g(lock);
  // The caller gets its own share of the object, so it stays alive and readable after another
  // request takes its place.
  return atual_;
}

void FilaModo::trocar_atual(std::shared_ptr<Atual> a) {
  std::lock_guard g(lock);
  // Pointers are compared, not contents: a new object with equal fields still counts as a change.
  if (a != atual_) ++mudancas_;
  atual_ = std::move(a);
}

bool FilaModo::encerrar_se(const std::shared_ptr<Atual>& visto) {
  std::lock_guard g(lock);
  // Protects a newer request: if the one in force was replaced while the caller waited, the
  // pointers differ and nothing is ended. With none in force the result is false, even for a null
  // `visto`.
  if (!atual_ || atual_ != visto) return false;
  atual_.reset();
  ++mudancas_;
  return true;
}

std::size_t FilaModo::tamanho() const {
  std::lock_guard g(lock);
  return fila_.size();
}

bool FilaModo::vazia() const { return tamanho() == 0; }

std::uint64_t FilaModo::mudancas() const {
  std::lock_guard g(lock);
  return mudancas_;
}

std::pair<json, std::size_t> FilaModo::para_painel(bool com_prio) const {
  std::lock_guard g(lock);
  json l = json::array();
  for (std::size_t i = 0; i < fila_.size() && i < 8; ++i) {
    json e = {{"nick", nucleo::cortar(fila_[i].nick, 30)}, {"nome", fila_[i].nome}};
    if (com_prio) e["prio"] = fila_[i].prio;
    l.push_back(std::move(e));
  }
  // The count covers the whole queue, not just the entries listed: with 12 waiting, the array has
  // 8 and the number is 12.
  return {std::move(l), fila_.size()};
}

// ---- the world ------------------------------------------------------------------------------------

std::string nome_do_mundo(std::string_view pasta) {
  std::string p(pasta);
  // Slashes are unified first so that one search serves both path styles: `saves\Casa\` becomes
  // "saves/Casa/", then "saves/Casa", and gives "Casa". A path made only of slashes gives an empty
  // name.
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.back() == '/') p.pop_back();
  auto i = p.rfind('/');
  return i == std::string::npos ? p : p.substr(i + 1);
}

// ---- the game -------------------------------------------------------------------------------------

nucleo::awaitable<std::optional<std::string>> JogoModo::mc(std::string cmd, int retries) {
  const auto* f = ctx_.servicos.achar<nucleo::awaitable<std::optional<std::string>>(std::string, int)>("mc_cmd");
  if (!f || !*f) co_return std::nullopt;
  // The task is named before it is awaited for the reason given in `sonda`. A failure of the
  // service is not caught here and reaches the caller.
  auto aw = (*f)(std::move(cmd), retries);
  co_return co_await std::move(aw);
}

nucleo::awaitable<std::optional<std::string>> JogoModo::mc_exec(std::string cmd) {
  const auto* f = ctx_.servicos.achar<nucleo::awaitable<std::string>(std::string)>("mc_exec");
  // The dedicated service is preferred; without it the command goes through the ordinary runner
  // with 0 retries, so this path does not ask for a repeat.
  if (f && *f) {
    std::optional<std::string> r;
    try {
      auto aw = (*f)(std::move(cmd));
      r = co_await std::move(aw);
    } catch (...) {
      falha_do_modulo();  // cancellation passes; any other failure means not delivered
      r.reset();
    }
    co_return r;
  }
  auto aw = mc(std::move(cmd), 0);
  co_return co_await std::move(aw);
}

nucleo::awaitable<bool> JogoModo::mc_quieto(std::string cmd, bool estrito) {
  // `cmd` is copied here, not moved, because the reply is judged against the same command
  // afterwards.
  auto aw = mc_exec(cmd);
  auto r = co_await std::move(aw);
  co_return (estrito ? resposta_entregue(std::move(r), cmd) : resposta_util(std::move(r), cmd)).has_value();
}

nucleo::awaitable<std::optional<FalhaComando>> JogoModo::mc_motivo(std::string cmd) {
  auto aw = mc_exec(cmd);
  const auto r = co_await std::move(aw);
  co_return falha_do_comando(r, cmd);
}

std::optional<std::string> JogoModo::log_do_jogo() const {
  try {
    const auto* f = ctx_.servicos.achar<std::pair<std::string, std::string>()>("mc_achar");
    if (!f || !*f) return std::nullopt;
    auto par = (*f)();
    // Only the second text of the pair is used, and an empty one counts as no log.
    if (par.second.empty()) return std::nullopt;
    return par.second;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<ChaveMundo> JogoModo::chave_mundo() const {
  const auto* f = ctx_.servicos.achar<std::optional<std::string>()>("mundo_saves");
  if (!f || !*f) return std::nullopt;
  auto saves = (*f)();
  if (!saves || saves->empty()) return std::nullopt;
  auto mundo = programa::drops_logica::mundo_mais_recente(*saves);
  if (!mundo || mundo->empty()) return std::nullopt;
  // Stays 0 when session.lock cannot be read; the key is still returned and then tells worlds
  // apart by folder alone. Otherwise, opening the same folder again gives a different key once the
  // file's time changes.
  double t = 0.0;
  std::error_code ec;
  auto quando = nucleo::hora_de_modificacao(*mundo / "session.lock", ec);
  if (!ec) {
    const auto s = std::chrono::duration<double>(quando.time_since_epoch()).count();
    t = nucleo::arredondar(s, 1);
  }
  return ChaveMundo{mundo->string(), t};
}

nucleo::awaitable<Sonda> JogoModo::sonda(std::pair<std::string, std::string> comandos, std::string marca) {
  // Every awaited call is named first (GCC 12 may destroy temporaries of a co_await twice).
  auto zerar = mc(comandos.first, 0);
  auto zerou = co_await std::move(zerar);
  // Cleared before the reply is checked, so that `recusado` cannot take an answer from an earlier
  // probe for this one.
  resposta_sonda.reset();
  if (!zerou) co_return Sonda::sem_resposta;
  resposta_sonda = nucleo::strip(*zerou);
  co_await nucleo::dormir(0.8);
  auto perguntar = mc(comandos.second, 0);
  if (!co_await std::move(perguntar)) co_return Sonda::sem_resposta;
  auto log = log_do_jogo();
  if (!log || log->empty()) co_return Sonda::sem_log;
  // The sleep comes before each read, so a pack is declared dead only after 10 × 0.4 = 4 s of
  // waiting here, on top of the 0.8 s above. The log's path is looked up once, before the loop.
  for (int i = 0; i < 10; ++i) {
    co_await nucleo::dormir(0.4);
    std::string caminho = *log;
    // The path and the mark are captured by value, so the job on the worker thread has its own
    // copies and depends on nothing in this coroutine.
    auto ler = [caminho, marca] { return programa::drops_logica::log_tem(caminho, marca); };
    auto aw = bloqueante(std::move(ler));
    const bool achou = co_await std::move(aw);
    if (achou) co_return Sonda::vivo;
  }
  co_return Sonda::morto;
}

nucleo::awaitable<std::optional<std::string>> JogoModo::segue_recusando(SerieRecusas& serie, std::string primeiro,
                                                                       std::string_view modulo,
                                                                       std::string_view de_que) {
  // Without a streak there is nothing to compare with: no command is sent and the upkeep may run
  // at once.
  if (!serie.ativa()) co_return std::nullopt;
  std::optional<std::string> r;
  if (const auto* f = ctx_.servicos.achar<nucleo::awaitable<std::string>(std::string)>("mc_exec"); f && *f) {
    try {
      auto aw = (*f)(std::move(primeiro));
      r = nucleo::strip(co_await std::move(aw));
    } catch (...) {
      falha_do_modulo();  // a cancellation goes on; any other failure is no answer
    }
  }
  // Returning the card tells the caller to hold the upkeep back; none lets it run, whether or not
  // the change still had to be logged.
  if (serie.mesma(r)) co_return cartao_recusa(*serie.recusa(), de_que);
  if (serie.dizer_mudanca()) ctx_.log(linha_mudou(modulo, *r, "ligar o pacote"));
  co_return std::nullopt;
}

std::optional<std::string> JogoModo::recusado(SerieRecusas& serie, std::string_view modulo, std::string_view de_que) {
  // Reads what `sonda` left behind, so it belongs after a probe. The streak takes in the answer
  // before ativa() is asked, because this very answer may start it.
  const auto rec = resposta_sonda ? serie.recusou(*resposta_sonda) : std::nullopt;
  if (!serie.ativa()) return std::nullopt;
  if (rec) ctx_.log(linha_recusa(modulo, *resposta_sonda, de_que));
  return cartao_recusa(*serie.recusa(), de_que);
}

bool JogoModo::jogo_responde() const {
  const auto* f = ctx_.servicos.achar<bool()>("mc_ok");
  return !f || !*f || (*f)();
}

bool JogoModo::jogo_sumiu() const {
  const auto* f = ctx_.servicos.achar<bool()>("mc_ok");
  // The exact opposite of jogo_responde: an absent service never reads as a lost game.
  return f && *f && !(*f)();
}

bool JogoModo::no_bedrock() const {
  const auto* f = ctx_.servicos.achar<bool()>("mc_bedrock");
  return f && *f && (*f)();
}

bool JogoModo::pausado() const {
  const auto* f = ctx_.servicos.achar<bool()>("pausado");
  return f && *f && (*f)();
}

void JogoModo::sair_da_fila(const Pedido& p) const {
  try {
    const auto* f = ctx_.servicos.achar<void(std::string)>("pendente_menos");
    if (f && *f) (*f)(p.user);
  } catch (...) {
    falha_do_modulo();
  }
}

void JogoModo::painel_evento(json campos) const {
  try {
    const auto* f =
        ctx_.servicos.achar<void(std::string, std::optional<long long>, nlohmann::ordered_json)>("painel_evento");
    if (f && *f) (*f)("bloco", std::nullopt, std::move(campos));
  } catch (...) {
    falha_do_modulo();
  }
}

void JogoModo::painel_falha(const Pedido& p, const std::string& motivo, bool pode_ter_rodado) const {
  json campos{{"nick", p.nick}, {"bloco", p.nome}, {"ok", false}, {"motivo", motivo}};
  if (pode_ter_rodado) campos["estado"] = ESTADO_PODE_TER_RODADO;
  painel_evento(std::move(campos));
}

nucleo::awaitable<bool> JogoModo::avisar(std::string nick, std::string nome) const {
  const auto* f = ctx_.servicos.achar<nucleo::awaitable<void>(std::string, std::string)>("avisar_escolha");
  if (!f || !*f) co_return false;
  auto aw = (*f)(std::move(nick), std::move(nome));
  co_await std::move(aw);
  co_return true;
}

// ---- the shared state ------------------------------------------------------------------------------

const std::string MSG_SEM_MUNDO = "Não achei nenhum mundo na pasta do Minecraft. Abra o jogo e entre num mundo.";
const std::string MSG_SEM_RESPOSTA =
    "O Minecraft não respondeu ainda. Entre no mundo (com o mod do TikFinity) que eu confiro sozinho.";
const std::string MSG_SEM_RECARGA = "O Minecraft não respondeu ao recarregar. Entre no mundo e tente de novo.";

std::string com_nome(std::string modelo, const std::string& nome) {
  auto i = modelo.find("%s");
  // Plain text replacement, not printf formatting: only the first "%s" is filled, other percent
  // signs are left alone, and a "%s" inside `nome` is not expanded again.
  if (i != std::string::npos) modelo.replace(i, 2, nome);
  return modelo;
}

std::string texto_campo(const json& d, const char* chave) {
  if (!d.is_object()) return "";
  auto it = d.find(chave);
  if (it == d.end() || it->is_null()) return "";
  // Values that are not strings come out as their JSON text: 5 gives "5" and true gives "true".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

Pacote PartesModo::pacote() const {
  std::lock_guard g(fila.lock);
  return pacote_;
}

json PartesModo::pacote_json() const {
  std::lock_guard g(fila.lock);
  // `versao` grows with every change: the panel tells a settled upkeep from the state before it.
  return {{"estado", pacote_.estado}, {"mundo", pacote_.mundo}, {"msg", pacote_.msg}, {"versao", mudancas_}};
}

void PartesModo::por_pacote(std::optional<std::string> estado, std::optional<std::string> msg,
                            std::optional<std::string> mundo, std::string na_linha) {
  std::lock_guard g(fila.lock);
  Pacote novo = pacote_;
  if (estado) novo.estado = std::move(*estado);
  if (msg) {
    novo.msg = std::move(*msg);
    // Replaced together with `msg`, even by an empty text, so a console wording never outlives the
    // message it belonged to. Without `msg`, the `na_linha` argument is ignored.
    novo.na_linha = std::move(na_linha);
  }
  if (mundo) novo.mundo = std::move(*mundo);
  // Saying again what it holds is no change for the panel's version.
  if (novo == pacote_) return;
  pacote_ = std::move(novo);
  ++mudancas_;
}

long long PartesModo::total() const {
  std::lock_guard g(fila.lock);
  return total_;
}

std::string PartesModo::ultimo_erro() const {
  std::lock_guard g(fila.lock);
  return ultimo_erro_;
}

void PartesModo::pacote_recusado(const std::string& cartao, const SerieRecusas& serie, std::string_view de_que,
                                 const std::string& mundo) {
  const auto marcada = serie.recusa(true);
  // If the streak has no refusal to give, the console wording is left empty and para_linha falls
  // back on the card's text.
  por_pacote("erro", cartao, mundo, marcada ? cartao_recusa(*marcada, de_que) : std::string());
}

std::string PartesModo::ultimo_erro_na_linha() const {
  std::lock_guard g(fila.lock);
  return ultimo_erro_na_linha_;
}

bool PartesModo::ultimo_erro_cortado() const {
  std::lock_guard g(fila.lock);
  return ultimo_cortado_;
}

std::optional<std::uint64_t> PartesModo::versao_painel(Foto f) {
  std::lock_guard g(fila.lock);
  // fila.atual() takes the same lock again, which works only because it is re-entrant. While `fim`
  // lies ahead no version is given, since the time left changes without moving any counter. An
  // infinite `fim` therefore gives none for as long as that request is in force.
  if (auto a = fila.atual(); a && agora() < a->fim) return std::nullopt;
  // total_ is part of the key itself, so raising the count changes the version without touching
  // mudancas_.
  return versao_.de({std::move(f), fila.mudancas(), mudancas_, total_});
}

nucleo::Trava& PartesModo::trava() {
  // Once made, the lock is never replaced, so the reference stays valid for the life of this
  // object.
  if (!trava_) trava_ = std::make_unique<nucleo::Trava>();
  return *trava_;
}

void PartesModo::falha(const std::string& prefixo, const Pedido& p, const std::string& motivo, bool cortada,
                       const std::string& na_linha) {
  const std::string& linha = na_linha.empty() ? motivo : na_linha;
  {
    // The lock covers only the fields and is released before the log and the panel service are
    // called. A caller already holding it would keep it through both calls, as it is re-entrant.
    std::lock_guard g(fila.lock);
    // Compared before the assignment below overwrites the old reason; failing again for the same
    // reason does not raise this counter.
    if (ultimo_erro_ != motivo) ++mudancas_;
    ultimo_erro_ = motivo;
    ultimo_erro_na_linha_ = linha;
    ultimo_cortado_ = cortada;
  }
  jogo.ctx().log(prefixo + "a escolha de " + nucleo::de_fora(p.nick) + " (" + p.nome +
                 (cortada ? ") pode ter sido ligada: " : ") não foi ligada: ") + linha);
  // The panel gets the plain `motivo`, while the console line above gets the wording meant for it.
  jogo.painel_falha(p, motivo, cortada);
}

// ---- the loop -------------------------------------------------------------------------------------

nucleo::awaitable<void> laco(Contexto& ctx, std::function<nucleo::awaitable<void>()> passo, std::string tag,
                             std::string prefixo, double* erro_log_t) {
  for (;;) {
    // The pause comes before the step and the step is awaited, so steps never overlap and the real
    // interval is 0.25 s plus the time the step took.
    co_await nucleo::dormir(PASSO_S);
    std::optional<FalhaModulo> falha;
    try {
      auto aw = passo();
      co_await std::move(aw);
    } catch (...) {
      falha = falha_do_modulo();
    }
    if (falha) {
      const double t = agora();
      // The time of the last written line lives with the caller, so the pointer must stay valid
      // while the loop runs. A step failing on every turn from t = 100 is written at 100 and next
      // just after 130; failures in between leave no line, and the loop goes on.
      if (t - *erro_log_t > 30.0) {
        *erro_log_t = t;
        ctx.diario_falha(tag, prefixo, *falha);
      }
    }
  }
}

}  // namespace modulos::modo_fila
