// The live link: TikFinity's feed (ws_loop), the router of each live event (handle_message), gift
// streaks and ordered dispatch, the run of one event's action, the test follower, the replay of a
// panel event and the trigger that plug-in modules use from any thread.
//
// Everything outside this file is reached through GanchosAoVivo, so the program plugs in the run
// state, the diary, the actions file, the celebrations and the engine, and tests plug in fakes.
// Everything runs on the loop's thread except rodar_acao_externa.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

using JsonAV = nlohmann::ordered_json;
// A numbered diary event, kept opaque here: the diary owns its record.
using EvRef = std::shared_ptr<void>;
// An action record of the actions file: `nome`, `rotulo`, `linhas`, `opcoes` (each with `linhas`),
// `segurar_fila`.
using AcaoRef = std::shared_ptr<const JsonAV>;

struct GanchosAoVivo {
  // Diary and console.
  std::function<void(std::string_view texto)> log;
  std::function<void(std::string_view tag, std::string_view texto, bool flag, std::optional<bool> contar)>
      diario;
  std::function<void(std::string_view onde)> diario_excecao;  // called inside a catch handler
  std::function<void(std::string_view contador)> contar;     // one more of a named counter
  bool debug = false;

  // Numbered events and the task's current one.
  std::function<EvRef(std::string_view kind, std::string_view who, std::string_view detail)> ev_new;
  std::function<void(const EvRef&)> ev_open;
  std::function<void(const EvRef&)> ev_done;
  std::function<EvRef()> ev_atual;
  std::function<EvRef(EvRef)> definir_ev;  // answers the previous one
  std::function<std::optional<long long>(const EvRef&)> id_ev;

  // Settings snapshot (read at every use).
  std::function<std::shared_ptr<const JsonAV>()> cfg;

  // Live detector and numbers.
  std::function<void(std::string_view nome)> live_evento;
  std::function<void(std::string_view nome, const JsonAV& data)> live_numeros;

  // Run state.
  std::function<bool(const std::string& user)> add_follower;
  std::function<void(const std::string& user, const std::string& nick, const std::string& texto,
                     std::optional<bool> follower)>
      on_chat;
  std::function<bool()> pausado;
  // Whether the record says the viewer follows: true, false or not told.
  std::function<std::optional<bool>(const JsonAV& data)> follower_flag;

  // Actions file and gift catalog.
  std::function<AcaoRef(const std::string& chave, std::optional<long long> coins)> find_action;
  std::function<std::string(const std::string& gift)> gift_pt_quiet;
  std::function<void(const JsonAV& gid, const std::string& nome, long long coins, const std::string& foto)>
      catalogo_aprender;
  std::function<std::string(const std::string& foto, const std::string& gift, long long coins)>
      imagem_do_presente;

  // Celebrations: the follow thank-you on the follower queue, the gift notice on the gift queue.
  std::function<void(const std::string& motivo, const std::string& nick)> celebrar_seguir;
  std::function<void(const std::string& motivo, const std::string& nick, const std::string& gift,
                     long long repeat)>
      celebrar_presente;
  std::function<nucleo::awaitable<void>(long long n)> comemorar_compartilhamento;

  // Panel: a record of the live column; the record made for a diary event; the "Ao vivo" list.
  std::function<void(std::string_view tipo, std::optional<long long> ev, const JsonAV& campos)> painel_evento;
  // Sets `acao` and `acao_ok` of the record entered under the event number; false when none is.
  std::function<bool(long long ev_id, const std::string& acao, const JsonAV& ok)> marcar_por_ev;
  // A record of the "Ao vivo" list by its `id` (newest first), or null.
  std::function<JsonAV(long long pid)> evento_painel;
  // Enters record `pid` under event `ev_id` and marks it pending with the action's name.
  std::function<void(long long ev_id, long long pid, const std::string& acao)> reabrir_evento_painel;

  // Action engine: the exclusive guard and the body that runs the lines (true, "erro" or false).
  std::function<nucleo::awaitable<void>(bool ativo, const std::string& nome, const std::string& nick)>
      entrar_exclusivo;
  std::function<void(bool ativo)> sair_exclusivo;
  std::function<nucleo::awaitable<JsonAV>(const AcaoRef& acao, const std::string& nick,
                                          const std::string& user, const std::string& gift,
                                          long long repeat, long long coins)>
      corpo_acao;
  // Timeline of recent work.
  std::function<std::shared_ptr<void>(std::string_view tipo, std::string_view nome, std::string_view bid,
                                      std::string_view quem)>
      ped_ini;
  std::function<void(const std::shared_ptr<void>& d, const JsonAV& ok)> ped_fim;
  // Is this line a sky-cage line.
  std::function<bool(std::string_view linha)> ehjaula;
};

// TikFinity connection flags (absent until the first attempt: false and 0).
struct LigacaoTikfinity {
  bool ws_ok = false;
  long long ws_falhas = 0;
};

class AoVivo {
 public:
  explicit AoVivo(GanchosAoVivo g, nucleo::ConjuntoTarefas* tarefas = nullptr);
  ~AoVivo();
  AoVivo(const AoVivo&) = delete;
  AoVivo& operator=(const AoVivo&) = delete;

  GanchosAoVivo& ganchos() { return g_; }

  // ---- TikFinity client: runs until cancelled; reads `tikfinity_ws` once.
  nucleo::awaitable<void> ws_loop();
  LigacaoTikfinity ligacao;
  // Frames dropped because they were not a JSON object or their `data` had the wrong shape.
  long long descartados = 0;

  // ---- router
  void handle_message(const std::string& raw);
  bool _aviso_de_novo(const std::string& user, double agora);

  // ---- streaks and ordered dispatch
  long long combo_novos(const std::string& user, const std::string& chave, long long total, bool final,
                        bool sequencia);
  using ChaveCombo = std::pair<std::string, std::string>;
  AcaoRef disparar_acao(const std::string& chave, const std::string& nick, const std::string& user,
                        const std::string& gift, long long repeat = 1, long long coins = 0,
                        std::optional<ChaveCombo> fila_combo = std::nullopt);
  nucleo::awaitable<void> _em_ordem(ChaveCombo chave, nucleo::awaitable<void> coro);
  bool tem_trava_combo(const ChaveCombo& chave) const { return combo_travas_.count(chave) > 0; }

  // ---- one event's action
  nucleo::awaitable<void> run_action(AcaoRef acao, std::string nick, std::string user, std::string gift,
                                     long long repeat = 1, long long coins = 0);
  // Wraps `coro` in event `ev`: current inside, failure to the diary, the part closed at the end.
  nucleo::awaitable<void> executar_ev(EvRef ev, nucleo::awaitable<void> coro);

  // ---- test follower, replay, external trigger
  void simular_seguidor(std::optional<std::string> nome = std::nullopt);
  void refazer_evento(long long pid);
  // From any thread: schedules the action on the loop recorded at loop start; false when there is no
  // loop, no action, or the loop refused.
  bool rodar_acao_externa(AcaoRef acao, std::string nick, std::string user, std::string gift,
                          long long repeat = 1);

  // Router memory (lives as long as this object).
  std::set<std::string> _VISTOS;
  std::optional<double> last_msg_t;
  std::map<std::string, double> _raw_vistos;
  std::unordered_map<std::string, double> _seguiu_aviso;
  std::unordered_set<std::string> _hint_gifts;

  struct Combo {
    long long feito = 0;
    double t = 0;
    bool fim = false;
  };
  std::map<ChaveCombo, Combo> _combos;

 private:
  void iniciar(nucleo::awaitable<void> aw);
  std::shared_ptr<const JsonAV> cfg() const;

  GanchosAoVivo g_;
  nucleo::ConjuntoTarefas* tarefas_;
  std::map<ChaveCombo, std::shared_ptr<nucleo::Trava>> combo_travas_;
  std::shared_ptr<bool> vivo_;
};

}  // namespace principal
