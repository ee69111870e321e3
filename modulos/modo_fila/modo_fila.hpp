// What the queue chat modes (Drops, Mobs, Commands) share: the clamped reading of a number
// setting, the viewers' queue with its cap, priority and give-back, the current request, the game
// calls through the program's services, the open world's key, the pack probe and the background
// loop with its throttled diary line. Each mode keeps its own turn rules and its own pack upkeep.
//
//   FilaModo fila;
//   auto [ok, pos] = fila.enfileirar(pedido, limite);          // any thread
//   JogoModo jogo(ctx);
//   auto r = co_await jogo.mc("reload", 1);                      // none: the game did not answer
//   auto chave = co_await jogo.bloqueante([&] { return jogo.chave_mundo(); });
#pragma once
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "modulos/serie_recusas.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"

namespace modulos::modo_fila {

inline constexpr double PASSO_S = 0.25;
inline constexpr double CHECAGEM_S = 6.0;
inline constexpr double INFINITO = std::numeric_limits<double>::infinity();

// The monotonic clock of the modes (the program's clock, replaceable in tests).
double agora();

// A number setting: the value as a real (numbers, true/false, text spelling a number) kept within
// [mn, mx]; `padrao` when it cannot be read or is NaN. Infinities give the bound on their side.
double limitar(const json& v, double mn, double mx, double padrao);
// The setting `chave` of the snapshot through limitar (a missing key reads as `padrao`).
double limitar_cfg(const json& cfg, std::string_view chave, double mn, double mx, double padrao);

// The setting `modo_chat` as lower-case text ("chunks" when missing).
std::string modo_chat(const json& cfg);
// The "Sortear drops" rule of `modo`: its entry of `drops_sorteados`. A value of that setting that
// is no map reads as empty; `aviso` then gets one line for the diary.
bool sorteio_do_modo(const json& cfg, std::string_view modo, const std::function<void(std::string)>& aviso = {});
// Every mode's rule, {"chunks", "drops", "aleatorio", "comandos"} in that order.
json sorteios(const json& cfg);
inline constexpr std::string_view MODOS[] = {"chunks", "drops", "aleatorio", "comandos"};
bool modo_valido(std::string_view m);

// A game reply that says the command ran nowhere (no player, no world) counts as no reply. In
// these readers `comando` is the command the reply answers: a reply about a viewer it named
// ("TEMPO has 12 experience levels") is none of the program's codes.
std::optional<std::string> resposta_util(std::optional<std::string> r, std::string_view comando = {});
// Stricter, for modes that count a request as done only when the game ran it: also a reply of the
// channel's time-out ("TEMPO") or an HTTP error status of the mod counts as no reply. "ERRO ..."
// still counts as delivered (the game read the line and said why it did nothing), and so does a
// reply cut short ("CORTADA"): the game took the line, and sending it again could run it twice.
std::optional<std::string> resposta_entregue(std::optional<std::string> r, std::string_view comando = {});
// The game took the command and its reply does not say whether it ran: the reply came cut, or the
// game's time ran out while it had the command. Never told as a command that did not run.
bool pode_ter_rodado(const std::optional<std::string>& r, std::string_view comando = {});
// Why a command did not run, as a card or a console line says it: none when the reply says it
// ran; "o Minecraft não respondeu" without a reply; the game's refusal in its words ("o jogo
// recusou: …"); the program's codes and the mod's failures in the card's words.
// `marcar`: the game's words marked as outside text, for a console line (they may repeat the command).
std::optional<std::string> falha_da_resposta(const std::optional<std::string>& r, std::string_view comando = {},
                                             bool marcar = false);

// One command's failure as the line that reports it must tell it: nothing answered, the reply
// came cut or the game's time ran out (the game took the command and may have run it), or a
// refusal (the game's, the mod's, the program's codes). `motivo` in falha_da_resposta's words.
struct FalhaComando {
  enum class Tipo { sem_resposta, cortada, tempo, recusa };
  Tipo tipo = Tipo::recusa;
  std::string motivo;
  std::string na_linha;  // the same for a console line: the game's words marked as outside text
  bool pode_ter_rodado() const { return tipo == Tipo::cortada || tipo == Tipo::tempo; }
};
// None when the reply says the command ran.
std::optional<FalhaComando> falha_do_comando(const std::optional<std::string>& r, std::string_view comando = {});
// A console test's outcome after `prefixo` ("COMANDOS: "): a cut reply or a time-out says the test
// may have run, any other failure that it did not, with the reason.
std::string teste_falhou(std::string_view prefixo, const FalhaComando& f);

// The `estado` of a feed record or a recent request whose command the game took without telling
// it ran: its reply came cut or late.
inline constexpr std::string_view ESTADO_PODE_TER_RODADO = "pode_ter_rodado";

// One waiting viewer request.
struct Pedido {
  std::string user;  // the intake's key of the viewer
  std::string nick;
  std::string id;
  long long qtd = 1;
  std::string nome;
  double t = 0.0;  // when it was queued
  bool prio = false;
  json par;  // the mode's own parameters (Commands: the interpreter's record)
};

// The request in force. Replaced whole, never edited by value elsewhere: whoever waited compares
// the pointer it read with the one in force before writing.
struct Atual {
  std::string nick, id, nome;
  long long qtd = 1;
  double inicio = 0.0, fim = 0.0;
  double prox = 0.0;  // next spawn attempt (Mobs) or next renewal (Drops)
};

// The queue and the current request under one re-entrant lock, held only for short sections: the
// panel reads them from its request threads while the mode's loop changes them on the loop.
class FilaModo {
 public:
  mutable std::recursive_mutex lock;

  // (true, position) or (false, "fila cheia"). A priority request goes behind the priority ones
  // already waiting and ahead of every plain one; the request in force counts as one turn ahead.
  std::pair<bool, json> enfileirar(Pedido p, long long limite);
  // Puts a request at the head, ahead of everything, with no cap (the panel's test).
  void na_frente(Pedido p);
  // Everything waiting, in order; the queue is left empty. `tambem_atual` also ends the request in
  // force.
  std::vector<Pedido> tirar_tudo(bool tambem_atual = false);
  // The head, removed; none when empty.
  std::optional<Pedido> tirar_primeiro();
  // Every request that waited more than `validade`, in order, removed.
  std::vector<Pedido> tirar_vencidos(double agora, double validade);
  // The head, removed, with whether it waited more than `validade`; none when the queue is empty,
  // or when the head is still valid and `pronto` is false (it then stays at the head).
  std::optional<std::pair<Pedido, bool>> tirar_frente(double agora, double validade, bool pronto);

  std::shared_ptr<Atual> atual() const;
  void trocar_atual(std::shared_ptr<Atual> a);
  // Ends the request in force when it is still `visto`; true when it did.
  bool encerrar_se(const std::shared_ptr<Atual>& visto);
  std::size_t tamanho() const;
  bool vazia() const;
  // Grows with every change of the queue or of the request in force.
  std::uint64_t mudancas() const;
  // The first 8 waiting, each {nick cut to 30 characters, nome} (and `prio` when asked), and
  // their count.
  std::pair<json, std::size_t> para_painel(bool com_prio = false) const;

 private:
  std::deque<Pedido> fila_;
  std::shared_ptr<Atual> atual_;
  std::uint64_t mudancas_ = 0;
};

// The open world's key: its folder and the opening time (session.lock's time, one decimal).
struct ChaveMundo {
  std::string pasta;
  double aberto = 0.0;
  bool operator==(const ChaveMundo&) const = default;
};
// The world's name: the last part of its folder path (backslashes read as slashes, trailing
// slashes dropped).
std::string nome_do_mundo(std::string_view pasta);

enum class Sonda { vivo, morto, sem_resposta, sem_log };

// The game as the program's services reach it, each looked up at the moment of use.
class JogoModo {
 public:
  explicit JogoModo(Contexto& ctx) : ctx_(ctx) {}

  // True: blocking work runs on the calling thread (tests); false: on the worker pool.
  bool em_linha = false;

  // One command through the program's command runner; none without an answer or a service.
  nucleo::awaitable<std::optional<std::string>> mc(std::string cmd, int retries = 1);
  // One command around the runner: true when delivered. A reply that says the command ran nowhere
  // counts as not delivered; `estrito` also a time-out or HTTP error reply (resposta_entregue).
  nucleo::awaitable<bool> mc_quieto(std::string cmd, bool estrito = false);
  // One command around the runner, for a card that tells why it did not run or may have: none when
  // the game ran it; otherwise falha_do_comando's, with the reply's own reason (no player, no world,
  // the time-out, the mod's HTTP status...): "o Minecraft não respondeu" only when nothing answered.
  nucleo::awaitable<std::optional<FalhaComando>> mc_motivo(std::string cmd);
  // The game's latest.log, or none. Never fails.
  std::optional<std::string> log_do_jogo() const;
  // The open world's key, or none. Blocks on the disk.
  std::optional<ChaveMundo> chave_mundo() const;
  // The liveness probe of a pack: reset, 0.8 s, probe, then up to 10 reads of the log 0.4 s apart.
  // The reset's answer (trimmed; none without one) stays in `resposta_sonda`.
  nucleo::awaitable<Sonda> sonda(std::pair<std::string, std::string> comandos, std::string marca);
  std::optional<std::string> resposta_sonda;
  // A pack upkeep the game refuses. While `serie` is on: one quiet look at the probe's first
  // command `primeiro`; the card's text when the game still refuses in the streak's words (the
  // upkeep then waits), none when the answer changed (told once by `modulo`'s line) and the upkeep
  // may run.
  nucleo::awaitable<std::optional<std::string>> segue_recusando(SerieRecusas& serie, std::string primeiro,
                                                               std::string_view modulo, std::string_view de_que);
  // After an upkeep that did not hold: a refusal in `resposta_sonda` starts or continues the streak
  // (its line once); the card's text while the streak is on.
  std::optional<std::string> recusado(SerieRecusas& serie, std::string_view modulo, std::string_view de_que);

  // `mc_ok` absent or true.
  bool jogo_responde() const;
  // `mc_ok` present and false.
  bool jogo_sumiu() const;
  // The live is on Bedrock (`mc_bedrock`): a Java world on this PC is not the game's, and the Java
  // packs' commands would be refused there.
  bool no_bedrock() const;
  bool pausado() const;
  // Gives back one pending request of the viewer; failures ignored.
  void sair_da_fila(const Pedido& p) const;
  // The panel feed's "bloco" record; failures ignored.
  void painel_evento(json campos) const;
  // The feed's record of a request that was not done, or may have been (`pode_ter_rodado`: the game
  // took the command and its reply came cut or late). `ok` stays false for whoever counts the done
  // ones; `estado` tells the page the third case.
  void painel_falha(const Pedido& p, const std::string& motivo, bool pode_ter_rodado) const;
  // The on-screen announcement; its failure reaches the caller. False when there is no service.
  nucleo::awaitable<bool> avisar(std::string nick, std::string nome) const;

  template <class F>
  auto bloqueante(F f) -> nucleo::awaitable<std::invoke_result_t<F&>> {
    if (em_linha) co_return f();
    co_return co_await nucleo::in_pool(std::move(f));
  }

  Contexto& ctx() const { return ctx_; }

 private:
  // The runner's reply to one command; none without an answer, a service, or on a failure.
  nucleo::awaitable<std::optional<std::string>> mc_exec(std::string cmd);

  Contexto& ctx_;
};

// The pack's status as a mode's card shows it.
struct Pacote {
  std::string estado = "?", mundo, msg;
  // `msg` for a console line when it holds the game's words: marked as outside text, so they never
  // decide how the line is filed. Empty: `msg` is the program's own.
  std::string na_linha;
  const std::string& para_linha() const { return na_linha.empty() ? msg : na_linha; }
  bool operator==(const Pacote&) const = default;
};
// An upkeep's outcome.
struct Resultado {
  bool ok = false;
  std::string msg;
};

// The texts both packs' upkeeps share.
extern const std::string MSG_SEM_MUNDO, MSG_SEM_RESPOSTA, MSG_SEM_RECARGA;
// `modelo` with its "%s" replaced by `nome`.
std::string com_nome(std::string modelo, const std::string& nome);
// An event's value as text (missing or null: empty).
std::string texto_campo(const json& d, const char* chave);

// What a queue mode's object holds besides its rules: the queue and the request in force, the
// game, the pack's status, the last failure and the count, all that the panel reads under the
// queue's lock; and the upkeep lock that lets one pack upkeep run at a time.
class PartesModo {
 public:
  explicit PartesModo(Contexto& ctx) : jogo(ctx) {}

  FilaModo fila;
  JogoModo jogo;

  Pacote pacote() const;
  json pacote_json() const;
  // Sets the fields given, keeps the others. `na_linha` goes with `msg` (Pacote::na_linha).
  void por_pacote(std::optional<std::string> estado, std::optional<std::string> msg,
                  std::optional<std::string> mundo = std::nullopt, std::string na_linha = {});
  // The card of a pack the game refuses (`cartao`, from segue_recusando / recusado), with the same
  // words for a line taken from the streak, the game's marked.
  void pacote_recusado(const std::string& cartao, const SerieRecusas& serie, std::string_view de_que,
                       const std::string& mundo);
  long long total() const;
  std::string ultimo_erro() const;
  // The same for a console line: the game's words in it marked as outside text.
  std::string ultimo_erro_na_linha() const;
  // The last failure was a cut reply: the choice may have been switched on.
  bool ultimo_erro_cortado() const;
  // The mode's panel state version for the settings `f`: a new one whenever the queue, the
  // request in force, the pack, the last failure or the count changed; none while the request in
  // force counts down its time.
  std::optional<std::uint64_t> versao_painel(Foto f);
  bool trava_ocupada() const { return trava_ && trava_->travada(); }
  // The upkeep lock, made at its first use.
  nucleo::Trava& trava();
  // A request that was not served: the reason kept, the console line "<prefixo>a escolha de ...",
  // the panel's "bloco" record. `cortada`: the game took the command and its reply came cut, so
  // the choice may have been switched on.
  // `na_linha`: `motivo` for the console line, the game's words marked (empty: `motivo` itself).
  void falha(const std::string& prefixo, const Pedido& p, const std::string& motivo, bool cortada = false,
             const std::string& na_linha = {});

 protected:
  Pacote pacote_;
  std::string ultimo_erro_, ultimo_erro_na_linha_;
  bool ultimo_cortado_ = false;
  long long total_ = 0;
  // Something else the panel shows changed (the caller holds fila.lock).
  void mudou_para_o_painel() { ++mudancas_; }

 private:
  std::unique_ptr<nucleo::Trava> trava_;
  std::uint64_t mudancas_ = 0;  // of pacote_ and ultimo_erro_, under fila.lock
  VersaoPorChave<std::tuple<Foto, std::uint64_t, std::uint64_t, long long>> versao_;
};

// Runs `passo` every PASSO_S for ever. A failing step writes one problem line under `tag`
// ("<prefixo><Tipo>: <texto>") at most every 30 s; cancellation passes through.
nucleo::awaitable<void> laco(Contexto& ctx, std::function<nucleo::awaitable<void>()> passo, std::string tag,
                             std::string prefixo, double* erro_log_t);

}  // namespace modulos::modo_fila
