// What every LivePix file shares: the service's fixed addresses, the in-memory state of the link
// (`LP`) and of the alert widget's channel (`LP_CANAL`), the LivePix log, and the one record of
// what LivePix reaches of the rest of the program (`FONTES_LP`).
//
//   principal::_lp_log("Conectado ao LivePix.", "ok");
//   std::string e = principal::LP().d.copia().estado;
//   principal::FONTES_LP().log = [](std::string_view t) { ... };   // tests; the program leaves it empty
//
// Nothing here is saved: a new start begins without a token, without a block, with a first pass.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/trancado.hpp"
#include "principal/comum/gancho_resumo.hpp"

namespace nucleo {
class Configuracao;
class Evento;
}  // namespace nucleo

namespace plataforma {
struct PedidoHttp;
struct RespostaHttp;
}  // namespace plataforma

namespace principal {
class State;
struct Acao;
}  // namespace principal

namespace principal::livepix {

using JsonLP = nlohmann::ordered_json;

// ---- the service's addresses (all on its own domain)
inline constexpr std::string_view LP_DOMINIO = "livepix.gg";
inline constexpr std::string_view LP_URL_OAUTH = "https://oauth.livepix.gg/oauth2/token";
inline constexpr std::string_view LP_URL_API = "https://api.livepix.gg";
// The alert widget: the site the streamer's link points at, its web service, its pub-sub server
// and the host its voice files come from.
inline constexpr std::string_view LP_HOST_WIDGET = "widget.livepix.gg";
inline constexpr std::string_view LP_HOST_WEBSERVICE = "webservice.livepix.gg";
inline constexpr std::string_view LP_HOST_PUBSUB = "pubsub.livepix.gg";
inline constexpr std::string_view LP_HOST_MIDIA = "cdn.livepix.gg";

// `LP_ACAO`: the action block LivePix rules run by default.
inline constexpr std::string_view LP_ACAO = "LivePix";

// Where the LivePix hosts are reached: nothing in the program (the system's name lookup and
// certificate store); a test build may point them at a fake on this computer.
struct RedeLivePix {
  std::map<std::string, unsigned short> portas;  // host -> port on 127.0.0.1
  std::string arquivo_ca;                        // extra trusted certificate authority (PEM)
};

// ---- `LP`: the link's run-time state
// The fields the Parts give `LP`, under one mutex: the polling task and the panel write them on
// the loop, the login writes its fields from a worker thread in one step, and the panel and the
// replay read them from their own threads.
struct DadosLivePix {
  std::string estado = "desligado";  // "desligado", "conectando", "ok", "erro"
  std::string msg;
  long long erros = 0;
  bool primeira = true;
  // The login: kept together so that one login's outcome is written in one step.
  std::optional<std::string> token;
  double token_ate = -std::numeric_limits<double>::infinity();  // monotonic
  std::string chave;  // holds the secret: never shown, logged or stored
  std::optional<std::string> escopo_ok;
  std::optional<std::string> bloqueio;  // the message every further login fails with
  // The replay's own token ("controls"), and whether LivePix refused it since the last save.
  std::optional<std::string> tok_ctrl;
  double tok_ctrl_ate = -std::numeric_limits<double>::infinity();  // monotonic
  bool ctrl_recusado = false;
  std::deque<JsonLP> logs;  // the LivePix log, oldest first, at most LP_LOG_MAXIMO
};
inline constexpr std::size_t LP_LOG_MAXIMO = 80;

// One donation kept by the pairing (`recentes`).
struct RecenteLivePix {
  double valor = 0.0;
  double t = 0.0;  // when it was handled, on the monotonic clock
  std::string fonte;
  bool par = false;
};

struct EstadoLivePix {
  nucleo::Trancado<DadosLivePix> d;
  std::atomic<bool> acordar{false};
  // Loop only: the seen ids (id -> time first seen, monotonic) and the pairing memory.
  std::map<std::string, double> vistos;
  std::vector<RecenteLivePix> recentes;
  // Loop only: set (and replaced by a fresh one) at the end of every polling cycle.
  std::shared_ptr<nucleo::Evento> fim_ciclo;
  void zerar();
};
EstadoLivePix& LP();

// ---- `LP_CANAL`: the alert widget's channel
// How long a replay asked of LivePix waits for the alert it sends back.
inline constexpr double LP_JANELA_REPLAY_S = 20.0;
struct EstadoCanalLivePix {
  std::atomic<bool> ligado{false};
  std::atomic<double> replay_ate{0.0};  // monotonic; 0 when closed
  nucleo::Trancado<std::string> erro;
  // When the replay window, open until `replay_ate`, was opened (monotonic); 0 when it is closed.
  double replay_aberto_em(double agora) const;
  void zerar();
};
EstadoCanalLivePix& LP_CANAL();

// ---- what LivePix reaches of the program
using AcaoLP = std::shared_ptr<const Acao>;

struct FontesLivePix {
  // Console and diary (empty: the program's log, log_file, diario and diario_excecao).
  std::function<void(std::string_view texto)> log;
  std::function<void(std::string_view texto)> log_file;
  std::function<void(std::string_view tag, std::string_view texto, bool flag)> diario;
  std::function<void(std::string_view onde)> diario_excecao;  // inside a catch handler
  std::function<void(std::string_view linha)> imprimir;        // a plain line on standard output
  // The settings store and its save (empty: CFG() and save_config).
  nucleo::Configuracao* config = nullptr;
  std::function<void(const JsonLP& cfg)> salvar_config;
  // The vault (empty: the program's vault).
  std::function<JsonLP()> cofre_ler;
  std::function<void(const JsonLP& dados)> cofre_gravar;
  std::function<std::string()> cofre_modo;
  // One HTTPS request (empty: the program's HTTP client over `rede`).
  std::function<plataforma::RespostaHttp(const plataforma::PedidoHttp& pedido)> http;
  RedeLivePix rede;
  // One game command (empty: run_cmd).
  std::function<nucleo::awaitable<std::optional<std::string>>(std::shared_ptr<const JsonLP> cfg, std::string cmd,
                                                              int retries)>
      run_cmd;
  // The panel's event list: record one, change a stored one (empty: the program's).
  std::function<JsonLP(std::string_view tipo, const JsonLP& campos)> painel_evento;
  std::function<void(long long id, const JsonLP& campos)> painel_evento_mudar;
  // Starts a short task of the run (empty: spawn into the State's tasks).
  std::function<void(State& state, nucleo::awaitable<void> corpo)> spawn;
  // The live road's action lookup and runner, plugged by whoever builds the road.
  nucleo::Gancho<AcaoLP(const std::string& nome)> find_action{"livepix_find_action", "livepix", AcaoLP()};
  nucleo::Gancho<nucleo::awaitable<void>(AcaoLP acao, std::string nick, std::string user, std::string gift)>
      run_action{"livepix_run_action", "livepix",
                 [](AcaoLP, std::string, std::string, std::string) -> nucleo::awaitable<void> { co_return; }};
  // A module event to the plug-in modules; false when the module system is not up.
  nucleo::Gancho<bool(const std::string& evento, const JsonLP& dados)> emitir{"livepix_emitir", "livepix", false};
  // The panel state's `State` (the replay takes it from there); null before the panel started.
  nucleo::Gancho<State*()> state_do_painel{"livepix_state_do_painel", "livepix", static_cast<State*>(nullptr)};
};
FontesLivePix& FONTES_LP();

// The live summary's count of one action run (by name), which the live summary plugs in.
inline GanchoResumo<void(const std::string& nome)> resumo_acao{"resumo_acao", "relatos"};

// The program's own services behind FONTES_LP (each member's default when left empty).
void lp_log_console(std::string_view texto);
void lp_log_file(std::string_view texto);
void lp_diario(std::string_view tag, std::string_view texto, bool flag);
void lp_diario_excecao(std::string_view onde);
void lp_imprimir(std::string_view linha);
nucleo::Configuracao& lp_config();
void lp_salvar_config(const JsonLP& cfg);
JsonLP lp_cofre_ler();
void lp_cofre_gravar(const JsonLP& dados);
std::string lp_cofre_modo();
// Starts a short task of the run (FONTES_LP().spawn, else into the State's tasks).
void lp_spawn(State& state, nucleo::awaitable<void> corpo, std::string nome);

// `_lp_log`: one LivePix log entry {t, m, nivel, extras...} for the panel, echoed on the console as
// "[LivePix] " + texto.
void _lp_log(const std::string& texto, const std::string& nivel = "info", const JsonLP& extras = JsonLP::object());

// The text of a JSON value as the Parts read it ("" for null).
std::string lp_texto(const JsonLP& v);

}  // namespace principal::livepix
