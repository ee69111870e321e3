// The unified chat: one list of the TikTok, YouTube, Twitch and Kick chats (read through TikFinity
// and Streamer.bot on two reader threads of its own), the platforms' events beside it, the live's
// counts, and one text sent to several platforms at once through the Streamer.bot messages module.
// Everything lives in memory; only the settings key "chat" is stored.
//
//   auto* plats = ctx.servicos.achar<chat::ServicoPlataformas>("chat_plataformas");
//   auto* m = dynamic_cast<chat::Modulo*>(obj);      // the registry's object with id "chat"
//   { std::lock_guard g(m->lock); copia = m->buffer; }
//   m->adicionar({{"p", "twitch"}, {"n", "Ana"}, {"x", "oi"}, {"teste", true}});
//
// Threads: the message and event lists and the counters change under `lock` (short sections; the
// usage report takes it too). The readers' states, Streamer.bot's linked accounts, the platforms'
// last-seen times and the send records live under a second, leaf mutex of their own, taken only
// for whole-value copies and replacements, never while taking `lock`, logging or emitting; the
// platform rules take only that one, so they can be called with `lock` held.
#pragma once
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "programa/chat/chat_fontes.hpp"

namespace modulos::chat {

using programa::chat_fontes::PLATAFORMAS;

inline constexpr std::size_t MAX_BUFFER = 400;
inline constexpr std::size_t MAX_EVENTOS = 150;
inline constexpr std::size_t MAX_ENVIOS = 12;
inline constexpr std::size_t ENVIOS_NO_PAINEL = 8;
inline constexpr std::size_t MAX_NA_RESPOSTA = 200;
inline constexpr double JUNTAR_S = 30.0;
inline constexpr double ATIVIDADE_SILENCIO_S = 180.0;
inline constexpr double VISTA_VALE_S = 600.0;
inline constexpr std::size_t MAX_ENVIOS_PENDENTES = 6;
inline constexpr double REPETIDO_S = 3.0;
inline constexpr double ECO_S = 45.0;
inline constexpr double TT_REPETIDO_S = 10.0;
inline constexpr std::size_t TT_CHAVE_MAX = 2000;
inline constexpr double VIGIA_S = 10.0;
inline constexpr std::array<std::string_view, 3> _TAMANHOS = {"pequeno", "medio", "grande"};
inline constexpr std::array<std::string_view, 5> _BOOLS_VER = {"plataforma", "emblemas", "foto",
                                                                "esconder_comandos", "hora"};
inline constexpr std::array<std::string_view, 3> FONTES_STREAMERBOT = {"youtube", "twitch", "kick"};
inline constexpr const char* TIKFINITY_PADRAO = "ws://127.0.0.1:21213/";

struct LinhaExemplo {
  std::string_view p, nome, texto, emblema;
};
inline constexpr std::array<LinhaExemplo, 5> EXEMPLO = {{
    {"tiktok", "Ana", "Oi, chegando agora!", ""},
    {"youtube", "Bruno", "Que mundo lindo esse!", "mod"},
    {"twitch", "Carla", "Bora chunk de diamante", "sub"},
    {"kick", "Diego", "Primeira vez por aqui, tudo certo?", ""},
    {"tiktok", "Elisa", "Manda uma rosa pra ele", ""},
}};

json PADRAO_VER();
Info INFO();
Definicao definicao();

// A complete record of view options from any value; `base` (when given and not empty) instead of
// the defaults for the options `d` does not set.
json limpar_ver(const json& d, const json* base = nullptr);
// The platform ids named in `v` (trimmed, any case), in PLATAFORMAS order; `v` not a list gives
// `base`, or every platform when there is no base.
std::vector<std::string> limpar_plataformas(const json& v, const std::vector<std::string>* base = nullptr);

// The services this module offers, by name and signature (all called on the caller's thread;
// chat_enviar_todos only on the loop).
using ServicoResumo = json();                                  // chat_resumo
using ServicoEnviarTodos = json(const std::string& texto);     // chat_enviar_todos
using ServicoLimpar = json();                                  // chat_limpar
using ServicoEvento = std::optional<json>(const json& evento); // chat_evento
using ServicoAdicionar = std::optional<json>(const json& m);   // chat_adicionar (demo lines)
using ServicoPlataformas = std::vector<std::string>();         // chat_plataformas
using ServicoExemplo = json();                                 // chat_exemplo, chat_evento_exemplos
using ServicoMensagens = json();                               // chat_mensagens: the list, copied under `lock`
// ...and those it uses of others.
using ServicoLiveInicio = double();                            // live_inicio_t (main program)
using ServicoLiveFim = double();                               // live_fim_t (main program)
// streamerbot_enviar (Streamer.bot messages module), awaited on the loop: platform id → result
// {ok, erro, via[, codigo]}, in the order the platforms finished.
using ServicoStreamerbotEnviar =
    nucleo::awaitable<json>(std::vector<std::string> plataformas, std::string texto, bool como_bot);
// streamerbot_conexao (Streamer.bot messages module): host, port and password.
using ServicoStreamerbotConexao = programa::chat_fontes::Conexao();

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);
  ~Modulo() override;

  // --- registry hooks
  std::optional<json> estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // --- settings and platform choice (never take `lock`)
  json _c() const;
  bool _auto() const;
  std::vector<std::string> _explicitas() const;
  std::vector<std::string> _desligadas() const;
  std::vector<std::string> _detectadas() const;
  bool ligado() const;
  std::vector<std::string> _plataformas() const;
  bool _ativo(std::string_view fonte) const;
  json _ver() const;
  void _guardar_cfg(const json& mudancas);

  // --- counters, summary, panel state
  json limpar_lista();
  void _atividade(double agora = 0);  // `lock` held
  json resumo();
  void zerar_contagem();
  void _conferir_live();
  void _conferir_fim();  // without `lock` held

  // --- events
  std::optional<json> adicionar_evento(const json& e);
  json exemplo_eventos();

  // --- sending (on the loop)
  json _api_enviar(const json& c);
  json enviar_todos(const std::string& texto);

  // --- intake
  std::optional<json> adicionar(const json& m);
  bool _eco(const json& m);
  void _ao_streamerbot(const json& j);
  void _ao_tikfinity(const json& j);

  // --- readers
  CorpoTarefa _vigia();
  // One watcher pass: starts the reader of each source whose thread is missing or ended.
  void _vigiar();
  programa::chat_fontes::Conexao _conexao_streamerbot() const;
  programa::chat_fontes::AoEstado _estado_fonte(const std::string& fonte);
  void _ao_contas(const std::optional<std::vector<std::string>>& contas);

  // --- routes
  json _api_config(const json& c);
  json exemplo();

  // Copies of the fields the leaf mutex keeps (whole values, never half a change).
  json fontes() const;
  std::optional<std::vector<std::string>> contas_sb() const;
  json envios() const;
  json vistas_s() const;

  std::mutex lock;
  std::deque<json> buffer;  // under `lock`
  long long seq = 0;
  long long limpezas = 0;
  json contagem;
  json cont_live;
  double live_desde = 0;
  json ev_live;
  // The stretch of activity that says the live is on, on the monotonic clock (a change of the
  // computer's time neither keeps it on an hour after the chat went quiet nor ends it while lines
  // come); its last line's moment too, against TikFinity's announced end.
  std::optional<double> atv_ult;
  double atv_inicio = 0;
  double atv_ult_parede = 0;
  // TikFinity's last explicit end of the live, as the main program reports it: the stretch of
  // activity ends there at once, instead of 180 s later (under `lock`).
  double fim_anunciado = 0;
  std::deque<json> eventos;
  long long seq_ev = 0;
  std::map<std::string, double> juntar_t;  // an event key's newest line, monotonic, within JUNTAR_S

  // The reader loops and their times; tests put fakes and short times here before `tarefas`.
  struct Leitores {
    std::function<void(const std::function<programa::chat_fontes::Conexao()>&, const std::function<bool()>&,
                       const programa::chat_fontes::AoJson&, const programa::chat_fontes::AoEstado&,
                       const std::shared_ptr<programa::chat_fontes::Parar>&,
                       const programa::chat_fontes::OpcoesStreamerbot&)>
        streamerbot;
    std::function<void(const std::string&, const std::function<bool()>&, const programa::chat_fontes::AoJson&,
                       const programa::chat_fontes::AoEstado&,
                       const std::shared_ptr<programa::chat_fontes::Parar>&,
                       const programa::chat_fontes::Tempos&)>
        tiktok;
    programa::chat_fontes::Tempos tempos;
  };
  Leitores leitores;
  // The reader threads started so far: source → its alive flag (cleared when its body ends).
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> threads;
  std::shared_ptr<programa::chat_fontes::Parar> parar;

 private:
  // What the reader threads reach of this object outlives it: after the destructor took `vida`,
  // their callbacks do nothing and `ativo` answers false.
  struct Vida {
    std::shared_mutex m;
    bool viva = true;
  };
  nucleo::awaitable<void> _enviar(long long id, std::function<ServicoStreamerbotEnviar> svc, bool como_bot);
  void _iniciar_leitor(const std::string& fonte);
  std::size_t _pendentes() const;

  Contexto& ctx_;
  std::atomic<double> _live_ref{0};  // compared and set without `lock`
  std::atomic<double> _fim_ref{0};   // likewise, for live_fim_t
  long long _seq_envio = 0;
  std::map<std::string, double> _tt_vistos;  // only the TikFinity reader thread
  std::shared_ptr<Vida> vida_ = std::make_shared<Vida>();

  // Each reader's failure is a problem line once, not at every retry.
  programa::chat_fontes::ProblemaDito problema_sb_, problema_tt_;
  mutable std::mutex campos_;  // leaf: the fields below
  json fontes_;
  std::optional<std::vector<std::string>> contas_sb_;
  // What the console last said of each reader's link ("lendo…", the accounts): a link that comes
  // back is told again only after its problem was told, so a peer that drops every link as soon as
  // it is made does not write a line at each attempt.
  std::map<std::string, std::string> lendo_dito_;
  std::optional<std::vector<std::string>> contas_ditas_;
  json vistas_;
  std::deque<json> envios_;  // "t" the send's moment; "tm" the same on the monotonic clock, for the windows
};

}  // namespace modulos::chat
