// The live link: TikFinity's feed (ws_loop), the router of each live event (handle_message), gift
// streaks and ordered dispatch, the run of one event's action, the test follower, the replay of a
// panel event and the trigger that plug-in modules use from any thread.
//
// The link works on the run's State (connection flags, router memory, followers, chat intake,
// pause) and reaches the rest of the program through GanchosAoVivo. A member left empty takes the
// program's own service where one exists (said on each member); the others are hooks that whoever
// builds the link must plug (the live road does): an unplugged one answers its fallback, which
// skips that step, and says so once in the diary.
//
//   principal::GanchosAoVivo g;
//   g.find_action = ...; g.corpo_acao = ...; g.celebrar_presente = ...;   // and the rest it has
//   auto av = std::make_shared<principal::AoVivo>(state, std::move(g));
//   tarefas.push_back({"ws_loop", principal::tarefa_ws_loop(av)});       // held until the run starts
//
// Everything runs on the loop's thread except rodar_acao_externa.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/acoes/acoes.hpp"
#include "nucleo/gancho.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/rodada/motor.hpp"
#include "principal/comum/tarefa_longa.hpp"

namespace principal {

struct Relatorio;

class State;
using JsonAV = nlohmann::ordered_json;
// An action of the actions file, as find_action gives it.
using AcaoRef = std::shared_ptr<const Acao>;

struct GanchosAoVivo {
  // ---- diary and console (empty: the program's diary)
  std::function<void(std::string_view texto)> log;  // console line
  // A console line whose diary copy also holds the library's words of a failure (empty: through
  // `log` when that was given, the screen's text alone; else the program's).
  std::function<void(std::string_view tela, std::string_view no_diario)> log_detalhe;
  std::function<void(std::string_view tag, std::string_view texto, bool flag, std::optional<bool> contar)>
      diario;
  std::function<void(std::string_view onde)> diario_excecao;  // called inside a catch handler
  std::function<void(std::string_view contador)> contar;     // one more of an EST counter
  std::optional<bool> debug;                                  // echo records (empty: --debug)
  // Opens a numbered event (empty: the diary's ev_new).
  std::function<EventoPtr(std::string_view kind, std::string_view who, std::string_view detail)> ev_new;

  // ---- live data (empty: the program's live detection and numbers)
  std::function<void(std::string_view nome)> live_evento;  // every JSON frame's event name
  std::function<void(std::string_view nome, const JsonAV& data)> live_numeros;  // "roomuser", "like"

  // ---- the unified chat (empty: the hand-over to the chat's TikFinity reader, which then keeps no
  // connection of its own)
  std::function<bool()> quadros_ouvidos;                 // whether a reader takes the frames now
  std::function<void(JsonAV objeto)> entregar_quadro;   // one frame's object, as the road read it

  // ---- run state (empty: the State's own)
  std::function<bool(const std::string& user)> add_follower;  // true when the viewer is new
  std::function<void(const std::string& user, const std::string& nick, const std::string& texto,
                     std::optional<bool> follower)>
      on_chat;

  // ---- actions file and gift catalog (hooks of the road)
  // The action of a gift name or event key; `coins` empty when no value is given (unplugged: none).
  nucleo::Gancho<AcaoRef(const std::string& chave, std::optional<double> coins)> find_action{"find_action", "acoes"};
  // The Portuguese name of a gift, or "" (unplugged: none known).
  nucleo::Gancho<std::string(const std::string& gift)> gift_pt_quiet{"gift_pt_quiet", "acoes"};
  // Teaches the catalog a gift seen live: id (0 when none), name, coins, picture.
  nucleo::Gancho<void(const JsonAV& gid, const std::string& nome, long long coins, const std::string& foto)>
      catalogo_aprender{"catalogo_aprender", "acoes"};
  // The picture address the panel shows for a gift (unplugged: "").
  nucleo::Gancho<std::string(const std::string& foto, const std::string& gift, long long coins)>
      imagem_do_presente{"imagem_do_presente", "acoes"};

  // ---- celebrations (hooks of the road)
  // The follow thank-you, queued on the follow queue; the gift notice, on the gift queue.
  nucleo::Gancho<void(const std::string& motivo, const std::string& nick)> celebrar_seguir{"celebrar_seguir", "comemoracoes"};
  nucleo::Gancho<void(const std::string& motivo, const std::string& nick, const std::string& gift,
                      long long repeat)>
      celebrar_presente{"celebrar_presente", "comemoracoes"};
  // The fireworks of a share, run as a task of the share's event.
  nucleo::Gancho<nucleo::awaitable<void>(long long n)> comemorar_compartilhamento{
      "comemorar_compartilhamento", "comemoracoes", [](long long) -> nucleo::awaitable<void> { co_return; }};

  // ---- panel
  // Adds a record to the live column, entered in `por_ev` under `ev` when given (empty: the
  // program's panel records).
  std::function<void(std::string_view tipo, std::optional<long long> ev, const JsonAV& campos)> painel_evento;
  // Sets `acao`/`acao_ok` of the record entered under an event; false when none (empty: PN).
  std::function<bool(long long ev_id, const std::string& acao, const JsonAV& ok)> marcar_por_ev;
  // The newest record of the live column with that `id`, or null (empty: PN).
  std::function<JsonAV(long long pid)> evento_painel;
  // Enters record `pid` under event `ev_id` and marks it pending with the action's name (empty: PN).
  std::function<void(long long ev_id, long long pid, const std::string& acao)> reabrir_evento_painel;

  // ---- action engine
  // The engine lock, gate and waiting count an exclusive action takes (empty: the State's engine).
  std::function<PortaMotor()> porta_motor;
  // Runs the action's lines: true, "erro" or false (a hook of the road; unplugged: nothing runs,
  // false). `relatorio` (may be null) collects what each line answered, for the panel's action test.
  nucleo::Gancho<nucleo::awaitable<JsonAV>(const AcaoRef& acao, const std::string& nick,
                                           const std::string& user, const std::string& gift,
                                           long long repeat, long long coins,
                                           std::shared_ptr<Relatorio> relatorio)>
      corpo_acao{"corpo_acao", "motor_acoes",
                 [](const AcaoRef&, const std::string&, const std::string&, const std::string&, long long,
                    long long, std::shared_ptr<Relatorio>) -> nucleo::awaitable<JsonAV> { co_return JsonAV(false); }};
  // The timeline of recent work: open a record, close it with the outcome (empty: the request
  // timeline `PED`).
  std::function<PedidoPtr(std::string_view tipo, std::string_view nome, std::string_view bid,
                          std::string_view quem)>
      ped_ini;
  std::function<void(const PedidoPtr& d, const JsonAV& ok)> ped_fim;
  // Whether a line is a sky-cage line (empty: the cage's own rule).
  std::function<bool(std::string_view linha)> ehjaula;
};

class AoVivo {
 public:
  // `state` must outlive this object; `tarefas` keeps the tasks it starts (default: the program's).
  AoVivo(State& state, GanchosAoVivo g = {}, nucleo::ConjuntoTarefas* tarefas = nullptr);
  ~AoVivo();
  AoVivo(const AoVivo&) = delete;
  AoVivo& operator=(const AoVivo&) = delete;

  GanchosAoVivo& ganchos() { return g_; }
  State& state() { return st_; }

  // ---- TikFinity client: runs until cancelled; reads `tikfinity_ws` once.
  nucleo::awaitable<void> ws_loop();
  // Frames dropped because they were not a JSON object or their `data` had the wrong shape.
  long long descartados = 0;

  // ---- router
  // Limits of a frame from outside: one event is a small object; anything deeper or bigger is
  // refused before it becomes values (deep nesting overflows the recursive copies and printing, a
  // huge object is quadratic to build in key order).
  static const nucleo::LimitesJson LIMITES_QUADRO;
  // One frame of the feed: parsed once within the limits, its event name to live_evento, then routed.
  void receber_quadro(const std::string& raw);
  // A frame from anywhere else (a replay, the console's simulation): parsed within the limits and routed.
  void handle_message(const std::string& raw);
  bool _aviso_de_novo(const std::string& user, double agora);

  // ---- streaks and ordered dispatch
  // `registrar`, when given, gets how many gifts a final notice adds to the panel's record: the
  // whole count, or only what is new after a close by time (0: the record holds them all).
  long long combo_novos(const std::string& user, const std::string& chave, long long total, bool final,
                        bool sequencia, long long* registrar = nullptr);
  using ChaveCombo = std::pair<std::string, std::string>;
  AcaoRef disparar_acao(const std::string& chave, const std::string& nick, const std::string& user,
                        const std::string& gift, long long repeat = 1, long long coins = 0,
                        std::optional<ChaveCombo> fila_combo = std::nullopt);
  nucleo::awaitable<void> _em_ordem(ChaveCombo chave, nucleo::awaitable<void> coro);
  bool tem_trava_combo(const ChaveCombo& chave) const { return combo_travas_.count(chave) > 0; }

  // ---- one event's action
  nucleo::awaitable<void> run_action(AcaoRef acao, std::string nick, std::string user, std::string gift,
                                     long long repeat = 1, long long coins = 0);
  // The same run with a report to fill; answers the runner's result (true, "erro" or false).
  nucleo::awaitable<JsonAV> run_action_relatorio(AcaoRef acao, std::string nick, std::string user,
                                                 std::string gift, long long repeat, long long coins,
                                                 std::shared_ptr<Relatorio> relatorio);
  // Wraps `coro` in event `ev`: current inside, failure to the diary, the part closed at the end.
  nucleo::awaitable<void> executar_ev(EventoPtr ev, nucleo::awaitable<void> coro);

  // ---- test follower, replay, external trigger
  void simular_seguidor(std::optional<std::string> nome = std::nullopt);
  void refazer_evento(long long pid);
  // From any thread: schedules the action on the loop recorded at program start; false when there
  // is no loop, no action, or the loop refused.
  bool rodar_acao_externa(AcaoRef acao, std::string nick, std::string user, std::string gift,
                          long long repeat = 1);

  // Event names seen since the program started.
  std::set<std::string> _VISTOS;

  // What a gift's closing shows (the numbered event, the console and panel lines, the thanks), as
  // a streak's last notice carried it.
  struct PresenteVisto {
    std::string user, nick, gift, display, foto, raw;
    JsonAV gid;  // the notice's gift id, null when it had none
    long long coins = 0;
  };
  // Streak memory: per (viewer, gift key), what was already counted; `ultimo`, the data of the last
  // counted notice of a streak that has not ended (what its closing shows if its end never comes).
  // `registrado`: the gifts that a close by time already put on the panel's record.
  struct Combo {
    long long feito = 0;
    double t = 0;
    bool fim = false;
    std::shared_ptr<const PresenteVisto> ultimo;
    long long registrado = 0;
  };
  std::map<ChaveCombo, Combo> _combos;
  // Closes every streak whose end never came within its time (120 s after its last notice), as if
  // that end had come with the last count seen: its record on the panel and its thanks, no new
  // action (every gift it counted ran already). A timer of the loop calls it; so does the next
  // streak notice.
  void fechar_combos_vencidos(double agora);

 private:
  // The parsed frame, or nothing (the frame counted as bad) when it cannot be read.
  std::optional<JsonAV> ler_quadro(const std::string& raw);
  void descartar(const std::string& raw, std::string_view motivo);
  void rotear(const std::string& raw, const JsonAV& msg);
  void iniciar(nucleo::awaitable<void> aw);
  std::shared_ptr<const JsonAV> cfg() const;
  void completar_ganchos();
  // A gift's final notice: the catalog, the numbered event, the action (`novos` of a streak, all
  // of a single gift), the console and panel lines, the hint and the thanks.
  void presente_final(const PresenteVisto& p, long long repeat, bool streak, long long novos);
  void fechar_combo(const PresenteVisto& p, long long feito, std::string_view por_que);
  void agendar_fechamento_combos();
  friend nucleo::awaitable<void> vigiar_combos_abertos(std::shared_ptr<AoVivo*> vivo);

  State& st_;
  GanchosAoVivo g_;
  nucleo::ConjuntoTarefas* tarefas_;
  std::map<ChaveCombo, std::shared_ptr<nucleo::Trava>> combo_travas_;
  // The timer that closes the streaks whose end never came (running while one is open).
  nucleo::Tarefa vigia_combos_;
  bool vigia_combos_ativa_ = false;
  // Work posted from other threads checks this before touching the object.
  std::shared_ptr<AoVivo*> vivo_;
};

// The client as a task function for the start-up's table of long-running tasks.
FuncaoTarefa tarefa_ws_loop(std::shared_ptr<AoVivo> av);

}  // namespace principal
