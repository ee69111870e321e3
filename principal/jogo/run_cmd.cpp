// The game command runner.
#include "principal/jogo/run_cmd.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario_cmd.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/trechos.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

namespace {

std::mutex m_enviador;

struct FalhaCanal {
  double quando = 0.0;
  std::string texto;
};
std::mutex m_falha;
std::optional<FalhaCanal> FALHA_CANAL;

// A time-out or a connection that could not be made is the game's silence; anything else the
// channel failed with is worth naming.
void anotar_falha(const std::exception_ptr& err, double quando) {
  try {
    std::rethrow_exception(err);
  } catch (const plataforma::ErroHttp& e) {
    using T = plataforma::ErroHttp::Tipo;
    if (e.tipo() == T::tempo || e.tipo() == T::conexao || e.tipo() == T::endereco) return;
    std::lock_guard lk(m_falha);
    FALHA_CANAL = FalhaCanal{quando, e.motivo()};  // shown on screen; the diary has the whole text
  } catch (...) {
  }
}
EnviadorJogo ENVIADOR;
EnviadorJogoNoLaco ENVIADOR_NO_LACO;

// The diagnostics read the table from other threads; the runner writes it on the loop. An entry
// points at its command, which lives in the runner's frame for as long as the entry does: the
// table costs no copy of the command while nobody reads it.
struct Voo {
  std::uint64_t k;
  double t;
  const std::string* cmd;
};
std::mutex m_voo;
std::vector<Voo> EM_VOO;
std::atomic<std::uint64_t> proximo_voo{1};

std::optional<std::vector<std::pair<double, std::string>>> MEDIDOR;

// Fragments of the game's error messages, capitalised or not.
// "No player was found": the command named a player the game does not have (the streamer out of
// the world, a viewer's name): it did not run.
// In lower case: read in any case.
constexpr std::string_view FRAGMENTOS_ERRO[] = {"no player was found"};
constexpr std::string_view INICIOS_ERRO[] = {"ERRO", "SEM_JOGADOR", "SEM_MUNDO", "TEMPO",
                                              programa::minecraft::RESPOSTA_CORTADA};
// Answers that only say the command had nothing to do.
constexpr std::string_view NEGATIVOS_ESPERADOS[] = {"Could not set the block", "No entity was found",
                                                    "Nothing changed", "already exists",
                                                    "Unknown bossbar",
                                                    // The same from a game in Portuguese or Spanish.
                                                    "Nenhuma entidade foi encontrada", "ninguna entidad"};

// The status of a reply "HTTP <status> ...", or 0.
int status_http(std::string_view out) {
  if (!out.starts_with("HTTP ") || out.size() < 8) return 0;
  int n = 0;
  for (std::size_t i = 5; i < 8; ++i) {
    if (out[i] < '0' || out[i] > '9') return 0;
    n = n * 10 + (out[i] - '0');
  }
  if (out.size() > 8 && out[8] >= '0' && out[8] <= '9') return 0;
  return n;
}

// A connection that could not be made: the request was never sent.
bool nada_enviado(const plataforma::ErroHttp& e) {
  if (e.tipo() == plataforma::ErroHttp::Tipo::endereco) return true;
  if (e.tipo() != plataforma::ErroHttp::Tipo::conexao) return false;
  std::string m = nucleo::minusculas(e.what());
  for (std::string_view f : {"failed to connect", "couldn't connect", "could not connect",
                             "connection refused", "could not resolve", "couldn't resolve"})
    if (contem_trecho(m, f)) return true;
  return false;
}

}  // namespace

EsperaDoJogo::EsperaDoJogo(double saiu, const std::string& cmd) : k_(proximo_voo++) {
  bool primeiro = false;
  {
    std::lock_guard lk(m_voo);
    primeiro = EM_VOO.empty();
    EM_VOO.push_back({k_, saiu, &cmd});
  }
  if (primeiro) comando_saiu();
}

EsperaDoJogo::~EsperaDoJogo() {
  std::lock_guard lk(m_voo);
  std::erase_if(EM_VOO, [this](const Voo& v) { return v.k == k_; });
}

void EsperaDoJogo::saiu_de_novo(double t) {
  std::lock_guard lk(m_voo);
  for (Voo& v : EM_VOO)
    if (v.k == k_) v.t = t;
}

namespace {
// Whether a test put in either sender: without one, the program's commands skip the lock and the
// copies.
std::atomic<bool> HA_ENVIADOR{false};
}  // namespace

void definir_enviador(EnviadorJogo enviador) {
  std::lock_guard lk(m_enviador);
  ENVIADOR = std::move(enviador);
  HA_ENVIADOR.store(ENVIADOR || ENVIADOR_NO_LACO);
}

std::string enviar_jogo(const json& cfg, const std::string& cmd) {
  EnviadorJogo e;
  {
    std::lock_guard lk(m_enviador);
    e = ENVIADOR;
  }
  return e ? e(cfg, cmd) : mc_exec(cfg, cmd);
}

void definir_enviador_no_laco(EnviadorJogoNoLaco enviador) {
  std::lock_guard lk(m_enviador);
  ENVIADOR_NO_LACO = std::move(enviador);
  HA_ENVIADOR.store(ENVIADOR || ENVIADOR_NO_LACO);
}

namespace {
boost::asio::awaitable<std::string> pelo_enviador(EnviadorJogo e, EnviadorJogoNoLaco no_laco,
                                                  std::shared_ptr<const json> cfg, std::string cmd) {
  if (no_laco) {
    auto aw = no_laco(std::move(cfg), std::move(cmd));
    co_return co_await std::move(aw);
  }
  // The snapshot goes with the job: a cancelled caller leaves it running on its worker.
  auto envio = [e, cfg, cmd] { return e(*cfg, cmd); };
  auto aw = nucleo::in_pool(std::move(envio));
  co_return co_await std::move(aw);
}
}  // namespace

namespace {
// Not a coroutine itself: without a sender of its own, the channel's call is handed back as it
// is, one coroutine frame fewer on every command. The channel reads the line during the call only,
// so it is not copied; a test's sender gets a copy of its own.
boost::asio::awaitable<std::string> enviar_linha(const std::shared_ptr<const json>& cfg, const std::string& cmd) {
  if (!HA_ENVIADOR.load()) return mc_exec_no_laco(cfg, cmd);
  EnviadorJogo e;
  EnviadorJogoNoLaco no_laco;
  {
    std::lock_guard lk(m_enviador);
    e = ENVIADOR;
    no_laco = ENVIADOR_NO_LACO;
  }
  if (!no_laco && !e) return mc_exec_no_laco(cfg, cmd);
  return pelo_enviador(std::move(e), std::move(no_laco), cfg, cmd);
}
}  // namespace

bool _transient(std::string_view out, const std::exception_ptr& err) {
  if (err) {
    try {
      std::rethrow_exception(err);
    } catch (const plataforma::ErroHttp& e) {
      return !e.cortada() && nada_enviado(e);
    } catch (...) {
      return false;
    }
  }
  int st = status_http(out);
  return st == 429 || st == 503;
}

namespace {
constexpr bool tem_minuscula(std::string_view s) {
  for (char ch : s)
    if (ch >= 'a' && ch <= 'z') return true;
  return false;
}
constexpr bool todos_com_minuscula(const auto& lista) {
  for (std::string_view t : lista)
    if (!tem_minuscula(t)) return false;
  return true;
}
// The answers' fast path below rests on this.
static_assert(todos_com_minuscula(FRAGMENTOS_ERRO) && todos_com_minuscula(NEGATIVOS_ESPERADOS),
              "every fragment searched in an answer holds a lower-case letter");
}  // namespace

ClasseResposta classificar_resposta(std::string_view out, std::string_view cmd) {
  if (auto lido = programa::minecraft::texto_da_resposta(out)) return classificar_resposta(*lido, cmd);
  ClasseResposta c;
  namespace d = programa::minecraft::detalhe;
  // A reply about a viewer the command named ("TEMPO has 12 experience levels") is no code.
  c.falha = d::codigo_do_programa(out, "HTTP", cmd);
  for (auto f : INICIOS_ERRO) c.falha = c.falha || d::codigo_do_programa(out, f, cmd);
  // A page, bytes that are not text or a document that says it failed: no command ran, also when
  // nothing in it is in lower case.
  c.falha = c.falha || programa::minecraft::falha_do_mod(out, cmd).has_value();
  // The words of failure as whole words, in any case: a viewer's name that holds one ("HorrorBR"),
  // or is one that the command itself named ("Error"), fails nothing.
  c.falha = c.falha || d::palavra_de_falha(out, cmd);
  // Nearly every answer ("OK", "OK 1") holds no lower-case letter, so none of the fragments,
  // which all do, can be in it: ten searches fewer for every command.
  if (!tem_minuscula(out)) return c;
  for (auto f : FRAGMENTOS_ERRO) c.falha = c.falha || d::frase_de_falha(out, f, cmd);
  for (auto f : NEGATIVOS_ESPERADOS) c.ignoravel = c.ignoravel || contem_trecho(out, f);
  // The game's refusals in any case or language, on any line: what the cards read as refused.
  if (!c.falha) c.falha = programa::minecraft::recusa_no_texto(out, cmd).has_value();
  return c;
}

namespace {

// Both forms hold "#tfsh tfsh", whose rare first byte makes the common case one quick search.
bool le_o_placar_do_stronghold(std::string_view cmd) {
  return contem_trecho(cmd, "#tfsh tfsh") &&
         (contem_trecho(cmd, "unless score #tfsh tfsh") || contem_trecho(cmd, "if score #tfsh tfsh"));
}

void anotar_nova_tentativa(const std::string& cmd, const std::string& out, const std::exception_ptr& err) {
  diario("RETRY", "tentando de novo (" + (err ? texto_da_falha(err) : nucleo::cortar(out, 60)) +
                      ")  " + nucleo::cortar(cmd, 80));
}

}  // namespace

// An answer, or a connection the game refused, is the game's own state: told to the watch. Other
// failures (a time-out, a dropped answer) leave it to the watch's probe. The Bedrock bridge's
// answers are not the Java game's.
void contar_ao_vigia(const std::exception_ptr& err, double saiu) {
  if (jogo_no_bedrock()) return;
  if (!err) {
    jogo_mostrou(true, std::string(), saiu);
    return;
  }
  try {
    std::rethrow_exception(err);
  } catch (const plataforma::ErroHttp& e) {
    if (nada_enviado(e)) jogo_mostrou(false, nucleo::cortar(e.motivo(), 110), saiu);
  } catch (...) {
  }
}

// The watches' own commands tell the game watch as `run_cmd`'s do: a game whose probe route hangs
// while it answers them is a game up, and its fall later gets the quick retry and its line; one
// that waits counts among the waiting commands, so a frozen game is told within the slow threshold.
boost::asio::awaitable<std::string> enviar_jogo_no_laco(std::shared_ptr<const json> cfg, std::string cmd) {
  std::string out;
  std::exception_ptr err;
  const double saiu = nucleo::relogio().monotonico();
  EsperaDoJogo voo(saiu, cmd);
  try {
    auto aw = enviar_linha(cfg, cmd);
    out = co_await std::move(aw);
  } catch (...) {
    err = std::current_exception();
  }
  if (err && nucleo::e_cancelamento(err)) std::rethrow_exception(err);
  contar_ao_vigia(err, saiu);
  if (err) std::rethrow_exception(err);
  co_return out;
}

boost::asio::awaitable<PosicaoLida> ler_posicao_no_laco(std::shared_ptr<const json> cfg) {
  const std::string cmd = "data get entity " + jogador_cmd(*cfg) + " Pos";
  auto aw = enviar_jogo_no_laco(std::move(cfg), cmd);
  const std::string r = co_await std::move(aw);
  static const nucleo::Regex ERRO_HTTP(R"(^HTTP \d+ erro)");
  co_return PosicaoLida{ler_posicao(r), !ERRO_HTTP.search(r)};
}

namespace {

// What follows the exchange: the reply trimmed, sorted, logged when it failed, recorded in the
// command diary and the measurement. Outside the coroutine, so that none of its texts sits in the
// frame of every command.
void concluir(const std::shared_ptr<const json>& cfg, const std::string& cmd, double dt, double saiu, std::string& out,
              const std::exception_ptr& err) {
  // A mod that answers in UTF-16 or Latin-1: its text, for every reader and the diary.
  if (auto lido = programa::minecraft::texto_da_resposta(out)) out = std::move(*lido);
  nucleo::strip_no_lugar(out);
  // A byte-order mark or control bytes before the reply hide no refusal from the checks below.
  if (!out.empty() && (static_cast<unsigned char>(out[0]) < 0x20 || out[0] == '\x7f' || out[0] == '\xEF'))
    out.erase(0, static_cast<std::size_t>(programa::minecraft::detalhe::sem_marcas(out).data() - out.data()));
  ClasseResposta classe = classificar_resposta(out, cmd);
  const bool bad = static_cast<bool>(err) || classe.falha;
  const bool ignoravel = classe.ignoravel;

  // The command's diary line also feeds the problems the panel shows: it carries the reason in the
  // user's words; the library's own words go to the diary in the console line below.
  std::optional<std::string> texto_err;
  if (err) texto_err = motivo_da_falha(err);
  // The lines of the answers that this wake-up of the loop brings go out in one write.
  adiar_escritas_nesta_volta();
  if (DEBUG || (bad && !ignoravel)) {
    const std::string linha = "[mc] " + nucleo::cortar(cmd, 90) + " -> ";
    if (err)
      log(linha + *texto_err, linha + texto_da_falha(err));  // the library's words in the diary only
    else if (out.starts_with("HTTP ") || out.starts_with(programa::minecraft::RESPOSTA_CORTADA) ||
             programa::minecraft::falha_do_mod(out, cmd))
      log(linha + programa::minecraft::resposta_em_palavras(out, cmd), linha + nucleo::cortar(out, 200));
    else if (const auto tela = nucleo::cortar(programa::minecraft::detalhe::legivel(out), 200); tela.size() != out.size())
      log(linha + tela, linha + nucleo::cortar(out, 200));  // the diary keeps the reply's own bytes
    else
      log(linha + tela);
  }
  _diario_cmd(cfg, cmd, dt, out, texto_err, bad && !ignoravel, contem_trecho(out, "Could not set the block"));
  if (MEDIDOR) MEDIDOR->emplace_back(dt, cmd);
  if (err) anotar_falha(err, nucleo::relogio().monotonico());
  contar_ao_vigia(err, saiu);
}

// The runner, for a line it owns (`Linha` std::string) or one its caller keeps alive until the
// call ends (`const std::string&`).
template <class Linha>
boost::asio::awaitable<std::optional<std::string>> executar(std::shared_ptr<const json> cfg, Linha linha,
                                                             int retries) {
  const std::string& cmd = linha;
  if (le_o_placar_do_stronghold(cmd)) {
    auto aw1 = sh_vivo_atualizar(cfg);
    co_await std::move(aw1);
  }

  auto& rel = nucleo::relogio();
  const double t0 = rel.monotonico();
  std::string out;
  std::exception_ptr err;
  double saiu = t0;  // the departure of the attempt that ended it
  {
    EsperaDoJogo voo(saiu, cmd);
    for (int tentativa = 0;; ++tentativa) {
      if (tentativa > 0) {
        saiu = rel.monotonico();
        voo.saiu_de_novo(saiu);  // a game answering each attempt late is not one silent wait
      }
      try {
        auto aw2 = enviar_linha(cfg, cmd);
        out = co_await std::move(aw2);
        err = nullptr;
      } catch (...) {
        auto e = std::current_exception();
        if (nucleo::e_cancelamento(e)) throw;
        out.clear();
        err = e;
      }
      if (!_transient(out, err) || tentativa >= retries) break;
      // What this attempt showed (a busy game's 503, a refusal) is the watch's news now, not once
      // the retries end.
      contar_ao_vigia(err, saiu);
      anotar_nova_tentativa(cmd, out, err);
      auto aw3 = nucleo::dormir(0.25);
      co_await std::move(aw3);
    }
  }
  concluir(cfg, cmd, rel.monotonico() - t0, saiu, out, err);
  if (err) co_return std::nullopt;
  co_return std::move(out);
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> run_cmd(std::shared_ptr<const json> cfg,
                                                            std::string cmd, int retries) {
  return executar<std::string>(std::move(cfg), std::move(cmd), retries);
}

boost::asio::awaitable<std::optional<std::string>> run_cmd_no_lugar(std::shared_ptr<const json> cfg,
                                                                     const std::string& cmd, int retries) {
  return executar<const std::string&>(std::move(cfg), cmd, retries);
}

std::optional<std::string> falha_do_canal_desde(double desde) {
  std::lock_guard lk(m_falha);
  if (!FALHA_CANAL || FALHA_CANAL->quando < desde) return std::nullopt;
  return FALHA_CANAL->texto;
}

boost::asio::awaitable<std::optional<std::string>> run_cmd(const json& cfg, std::string cmd,
                                                            int retries) {
  // One copy for the whole call: the caller's table may be gone before a cancelled send ends.
  return run_cmd(std::make_shared<const json>(cfg), std::move(cmd), retries);
}

std::optional<double> espera_mais_antiga(double depois_de) {
  std::lock_guard lk(m_voo);
  std::optional<double> t;
  for (const Voo& v : EM_VOO)
    if (v.t > depois_de) t = std::min(t.value_or(v.t), v.t);
  return t;
}

std::map<std::uint64_t, std::pair<double, std::string>> em_voo() {
  std::lock_guard lk(m_voo);
  std::map<std::uint64_t, std::pair<double, std::string>> r;
  for (const Voo& v : EM_VOO) r.emplace(v.k, std::make_pair(v.t, nucleo::cortar(*v.cmd, 260)));
  return r;
}

void anotar_duracao_pedido(double total) { PED_T.anotar(total); }

void medidor_ligar() { MEDIDOR.emplace(); }

std::optional<std::vector<std::pair<double, std::string>>> medidor_desligar() {
  return std::exchange(MEDIDOR, std::nullopt);
}

}  // namespace principal
