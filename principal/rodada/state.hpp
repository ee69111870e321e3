// The one in-memory record of a program run, shared by every part of the main program that deals
// with the live: settings, block dictionary, block queue and celebration queues, per-viewer
// bookkeeping of the chat intake, followers, credits, special floors, the run flags and start
// event, the engine lock with its queue gate, and the short tasks of the run. Lives on the loop
// thread, unlocked; other threads read only the settings and the dictionary, which are replaced
// whole, never changed in place.
#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/jogo/dano.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/rodada/fila.hpp"
#include "principal/rodada/leitura_chat.hpp"
#include "principal/rodada/motor.hpp"

namespace principal {

using Json = nlohmann::ordered_json;
using FonteConfig = std::function<std::shared_ptr<const Json>()>;

// The item of the block queue; field order is part of the contract.
struct PedidoBloco {
  std::string user;
  std::string nick;
  std::string bid;
  bool used = false;
  double t_enq = 0.0;
};

class State;

// One on-screen notice waiting in a celebration queue: called with the run's state and the
// notice's own arguments (element 0 the nick; for a gift, element 1 the gift name and element 2
// the count).
using FnAviso = std::function<nucleo::awaitable<void>(State&, const Json& args)>;
struct Aviso {
  std::string motivo;
  FnAviso fn;
  Json args = Json::array();
  EventoPtr ev;       // the numbered diary event the notice belongs to
  double t_in = 0.0;  // monotonic time of queueing
};

// Gift credits per viewer, keeping the order of the file and then of first credit.
class TabelaCreditos {
 public:
  long long valor(std::string_view user) const;
  bool tem(std::string_view user) const;
  // Adds `n` (may be negative) and answers the new balance.
  long long somar(std::string_view user, long long n);
  void definir(std::string_view user, long long n);
  const std::vector<std::pair<std::string, long long>>& em_ordem() const { return ordem_; }
  std::size_t size() const { return ordem_.size(); }
  void limpar();

 private:
  std::vector<std::pair<std::string, long long>> ordem_;
  std::unordered_map<std::string, std::size_t> indice_;
};

// What a module chat mode offers: reading a comment and queuing a viewer's choice.
struct Entendido {
  Json escolha;  // null or empty: the comment is not a request; `detalhe` then holds the reason
  Json detalhe;
  std::string nome;
};
using ServicoEntender = std::function<Entendido(const std::string& texto)>;
using ServicoEnfileirar =
    std::function<std::pair<bool, Json>(const std::string& user, const std::string& nick,
                                        const Json& escolha, const Json& detalhe,
                                        const std::string& nome, bool prioridade)>;
struct ServicosModo {
  ServicoEntender entender;
  ServicoEnfileirar enfileirar;
};

// Everything the State reaches outside itself; tests replace any of them. An empty member takes
// the program's own service.
struct GanchosState {
  std::function<void(std::string_view)> log;       // console line (also reaches the diary)
  std::function<void(std::string_view)> log_file;  // diary only
  std::function<void(std::string_view tag, std::string_view texto, bool flag)> diario;
  // A panel event record: its kind and its named fields (empty: the panel's records).
  std::function<void(std::string_view tipo, const Json& campos)> painel_evento;
  // The panel's `reset_ref`: the monotonic time from which the periodic queue reset counts.
  std::function<void(double)> marcar_reset;
  std::function<double()> relogio_mono;    // seconds, never goes back
  std::function<double()> relogio_parede;  // seconds since the epoch
  // Empty members take the block vocabulary's own (`norm`, `loose_key`, `is_blocked`).
  leitura_chat::Vocabulario vocabulario;
  // True when the block is forbidden in every dimension under that settings snapshot.
  std::function<bool(const std::shared_ptr<const Json>& cfg, std::string_view bid)> is_blocked;
  // The services of a module chat mode by prefix ("drops", "aleatorio", "comandos"), looked up at
  // the moment of use; nothing while the module registry is absent or the module is off. A hook
  // of the module system.
  nucleo::Gancho<std::optional<ServicosModo>(std::string_view pre)> servicos_modo{"servicos_modo", "modulos"};
  // Hooks of the parts above the run state, plugged by whoever builds it (the live road): hides
  // the follow boss bar after a follow notice had to be abandoned; the display name of a gift for
  // the on-screen record ("" when none is known).
  nucleo::Gancho<nucleo::awaitable<void>(const Json& cfg, std::string tipo)> barra_esconder{
      "barra_esconder", "comemoracoes", [](const Json&, std::string) -> nucleo::awaitable<void> { co_return; }};
  nucleo::Gancho<std::string(const std::string& gift)> nome_presente{"nome_presente", "acoes"};
};

// The data-folder files of the viewer records.
struct CaminhosRegistros {
  std::filesystem::path creditos;    // creditos.json
  std::filesystem::path seguidores;  // seguidores.txt
  std::filesystem::path extras;      // chao_especial.txt
  static CaminhosRegistros na_pasta(const std::filesystem::path& dados);
};

// The intake settings, read and checked once per settings change.
struct RegrasChat;

// The damage pacing (`_trava_dano`, `_ultimo_dano`) is a base, so the State itself is the turn
// that damage actions wait for.
class State : public VezDano {
 public:
  State(FonteConfig cfg, std::shared_ptr<const leitura_chat::Dicionario> dicionario,
        CaminhosRegistros caminhos, GanchosState ganchos = {});
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // ---- settings and vocabulary
  std::shared_ptr<const Json> cfg() const { return fonte_cfg_(); }
  std::shared_ptr<const leitura_chat::Dicionario> dicionario() const;
  // A dictionary reload: both tables replaced together, typo caches dropped.
  void trocar_dicionario(std::shared_ptr<const leitura_chat::Dicionario> novo);
  std::string nome_bloco(std::string_view bid) const;

  // ---- follower predicates (read the settings at every call)
  bool need_follow() const;
  bool always(std::string_view user) const;
  bool prioridade_ligada() const;
  bool eh_seguidor(const std::string& user, std::optional<bool> follower);

  // ---- viewer records on disk
  // The viewer's id and shown name are left out of every error report from now on.
  static void anotar_nos_relatos(std::string_view user, std::string_view nick);
  void _load_credits();
  void _save_credits();
  void _load_followers();
  bool add_follower(std::string_view user);
  // Appends the followers not yet in seguidores.txt (add_follower leaves that to the loop's next
  // turn; the block worker calls it before a request ends). A failure keeps them for the next try.
  void salvar_seguidores();
  void _load_extras();
  void note_placed(std::string_view bid);

  // ---- reading a block from chat
  std::optional<std::string> resolver_bloco(std::string_view text, std::string_view nick = "");
  std::optional<std::string> fuzzy_block(std::string_view key);

  // ---- chat intake
  void on_chat(const std::string& user, const std::string& nick, const std::string& text,
               bool free = false, std::optional<bool> follower = std::nullopt);
  void _recusa(std::string_view user, std::string_view nick, std::string_view bid,
               std::string_view motivo);
  bool livre_repeticao(std::string_view bid);
  long long repeticao_faltam(std::string_view bid);
  std::unordered_set<std::string> grupo_repeticao(std::string_view bid);
  std::string ultimo_do_grupo(std::string_view bid);
  void esquecer_bloco(std::string_view bid);
  void on_chat_drops(const std::string& user, const std::string& nick, const std::string& text,
                     bool free = false, std::optional<bool> follower = std::nullopt,
                     const std::string& pre = "drops", const std::string& rotulo = "Drops");

  // ---- credits and queue reset
  void add_credits(std::string_view user, long long n);
  void on_gift(std::string_view user, std::string_view nick, long long coins_each,
               long long repeat);
  bool need_gift() const;
  bool has_credit(std::string_view user) const;
  void use_credit(std::string_view user);
  std::size_t clear_queue(std::string_view origem = "manual");
  // One less unfinished request of the viewer, never below 0 (the service `pendente_menos`).
  void pendente_menos(std::string_view user);

  // ---- configuration, vocabulary and queues
  FilaComPrioridade<PedidoBloco> queue;
  nucleo::Fila<Aviso> comemoracoes;  // gift celebrations waiting for the screen
  nucleo::Fila<Aviso> seguidores_q;  // follow celebrations, in a queue of their own

  // ---- per-viewer bookkeeping of the chat intake
  std::unordered_map<std::string, long long> pending;
  std::unordered_map<std::string, double> last_ok;
  std::unordered_map<std::string, double> cool_warned;
  std::unordered_map<std::string, double> drops_last;
  std::unordered_set<std::string> denied_seen;
  std::unordered_set<std::string> followers;
  // Followers not yet appended to seguidores.txt: the ones of this turn, and those met while it
  // could not be written (a full disk), written before the new one, so none is lost once the disk
  // takes writes again.
  std::vector<std::string> seguidores_sem_salvar;
  TabelaCreditos credits;

  // ---- block history, notices and learning
  std::vector<std::string> recentes;
  std::unordered_map<std::string, double> rep_avisado;
  std::unordered_map<std::string, double> _rec_t;  // key: user, block, reason word
  std::vector<std::string> extras;

  // ---- run flags and bookkeeping
  bool paused = false;
  // Read by the module threads and the panel's request threads as well as the loop.
  std::atomic<bool> iniciado{true};
  std::atomic<bool> iniciando{false};
  double inicio_t = 0.0;
  double inicio_mono = 0.0;  // the start on the monotonic clock: the panel's "started for"
  std::string motivo_reinicio;
  bool follow_info_seen = false;
  bool follow_warned = false;
  std::optional<bool> pos_works;
  bool warned_slow = false;
  // Settings of the worker already warned about (key=value), so each is said once.
  std::unordered_set<std::string> avisos_trabalhador;
  Json agora_com = Json::object();  // the celebration on screen, per kind "seguidor"/"presente"
  // Nothing, or the run-start event: start-up puts an unset one here, `iniciar_agora` sets it, and
  // the tasks held until the start wait on it (shared, so replacing it strands no waiter).
  std::shared_ptr<nucleo::Evento> inicio;

  // ---- the engine: one block request or one exclusive action on the game at a time
  nucleo::Trava engine_lock;
  nucleo::Evento queue_gate;  // set: the block worker may start its next request
  long long prio_waiting = 0;  // exclusive actions waiting for `engine_lock`
  nucleo::Trava _jaula_trava;  // one sky cage at a time
  PortaMotor porta_motor() { return {&engine_lock, &queue_gate, &prio_waiting}; }

  // ---- fields other parts set while the program runs (absent value as the initial one)
  bool ws_ok = false;
  long long ws_falhas = 0;
  std::optional<double> last_msg_t;
  // Recent follow/gift/share frames by the SHA-256 of their text (a frame may be a megabyte; its
  // hash is 32 bytes), with when they arrived.
  std::unordered_map<std::string, double> _raw_vistos;
  std::unordered_map<std::string, double> _seguiu_aviso;
  std::unordered_set<std::string> _hint_gifts;
  double lava_ate = -std::numeric_limits<double>::infinity();  // a gift's lava kept from chat fills until then, monotonic
  long long mark_n = 0;
  long long run_uid = 0;
  std::optional<std::string> motivo_recusa;
  std::optional<double> ult_inicio;
  bool modo_rapido = false;
  std::unordered_set<std::string> gift_unknown;

  // Typo-repair memory (`_fz_keys`, `_fz_cache`).
  leitura_chat::CacheTipos fz;

  // Short background tasks of the run (console `kit` and the like); each leaves when it ends.
  nucleo::ConjuntoTarefas tasks;

  const CaminhosRegistros& caminhos() const { return caminhos_; }
  GanchosState& ganchos() { return g_; }

 private:
  friend struct RegrasChat;
  // Held by value: a settings change while a caller still reads them replaces the cache, not them.
  std::shared_ptr<const RegrasChat> regras(const std::shared_ptr<const Json>& snap);
  void escrever_extras();

  FonteConfig fonte_cfg_;
  std::shared_ptr<const leitura_chat::Dicionario> dic_;
  CaminhosRegistros caminhos_;
  GanchosState g_;
  // Intake settings checked for the snapshot they came from (kept alive, so identity is safe).
  std::shared_ptr<const Json> regras_de_;
  std::shared_ptr<const RegrasChat> regras_;
  std::vector<std::string> avisos_;
  // A later turn's work reaches this State through it, and finds nothing once the State is gone.
  std::shared_ptr<State*> vivo_ = std::make_shared<State*>(this);
  bool seguidores_agendados_ = false;
};

struct AlvoInicio;
// What the start of the run (`iniciar_agora`) reads and writes of this State: the run flags, the
// settings, and setting `inicio` when the State has one.
AlvoInicio alvo_inicio(State& state);

// A user key from a typed or listed name: lower case, leading "@" characters removed.
std::string chave_de_usuario(std::string_view nome);

// Blocks that a request may place and that later floor changes must be told to replace.
const std::unordered_set<std::string>& nao_cobertos();

// The first usable value of a live-event field under any of several names, then inside `user`.
Json pick(const Json& d, std::initializer_list<std::string_view> keys, const Json& padrao = nullptr);
// The follow state an event carries: true, false, or nothing when it does not tell.
std::optional<bool> follower_flag(const Json& data);

}  // namespace principal
