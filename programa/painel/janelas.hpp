// The panel's windows on the streamer's desk: opening the panel (own window, browser application
// window or a browser tab), outside links, the detached chat window, the floating chat in the glass
// window or a browser, and the window-state record with its pin and opacity routes.
//
// One `Janelas` serves the whole process (made with std::make_shared: its watcher threads hold it).
// Everything it needs of the program and of the Windows-only parts comes in `ContextoJanelas`.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "plataforma/filhos.hpp"

namespace programa::painel {

using JsonJanela = nlohmann::ordered_json;

// The query part the floating chat's window is opened with: its page reports the window's place
// and size only when it carries it.
inline constexpr std::string_view MARCA_JANELA_FLUTUANTE = "janela=1";
using ParJanela = std::pair<bool, std::string>;

// How long an own window process may take to show its page before it is taken for a web view
// runtime that never answers: ended, and the page opened in a browser.
inline constexpr double PRAZO_DA_PAGINA_S = 30.0;

// What an own window process said of itself so far: its page shown, or why it could not be.
struct SituacaoJanela {
  bool pagina = false;
  bool fechada = false;  // its window was closed (by the streamer, or by the program's own close)
  std::string motivo;
};

struct ContextoJanelas {
  // The run's live settings; nullptr while no run state is recorded.
  std::function<std::shared_ptr<const JsonJanela>()> cfg;
  // Changes the live settings and saves that snapshot: false (nothing done) without a run state;
  // raises when the save fails (the change stays in memory).
  std::function<bool(const std::function<void(JsonJanela&)>&)> alterar_cfg;
  std::function<int()> porta;         // the PC panel's port; 0 before it is bound
  std::function<std::string()> url;   // the PC panel's address; empty before
  std::filesystem::path dados_dir, base_dir;
  std::string exe;                    // the file that starts this program
  std::string script;                 // given to the glass window when not the built program
  bool compilado = true;
  std::function<void(std::string_view tag, std::string_view msg, bool flag)> diario;
  std::function<void(std::string_view onde)> diario_excecao;
  // Opening is switched off for this process (TF_EVENTS or LUMASTREX_SEM_NAVEGADOR set).
  std::function<bool()> sem_abrir;
  std::function<std::vector<std::string>()> navegadores_instalados;
  std::function<std::shared_ptr<plataforma::Filho>(const plataforma::PedidoFilho&)> iniciar;
  // A window process just started (a browser application window, one of the program's own): it
  // shows a page of this program, so it is ended when the program ends. Never an outside link's
  // browser, which is the streamer's own.
  std::function<void(std::shared_ptr<plataforma::Filho>)> ao_sair;
  std::function<bool(const std::string& url)> abrir_no_sistema;
  std::function<bool()> admin, admin_recusado;
  // Monotonic seconds: the caches and double-click guards are durations, which a change of the
  // computer's time must not stretch (a window button answering "open already" for an hour).
  std::function<double()> agora;
  std::function<void(double segundos)> esperar;        // blocks this thread on the program's clock
  std::function<void(std::string nome, std::function<void()> corpo)> thread;  // a detached thread
  // What an own window process it started has recorded (in the data folder, under its process
  // number, when left empty); `apagar` drops that record once it was read for good.
  std::function<SituacaoJanela(const plataforma::Filho&)> situacao_janela;
  std::function<void(const plataforma::Filho&)> apagar_situacao;

  // The program's own window processes.
  nucleo::Gancho<bool()> painel_disponivel{"janela_painel_disponivel", "janelas_proprias", false};
  // Why the own window cannot be tried on this computer (empty: nothing to say), for the diary.
  nucleo::Gancho<std::string()> painel_motivo{"janela_painel_motivo", "janelas_proprias", std::string()};
  nucleo::Gancho<std::vector<std::string>(const std::string& exe, const std::string& url, const std::string& dados)>
      painel_comando{"janela_painel_comando", "janelas_proprias", std::vector<std::string>()};
  nucleo::Gancho<bool()> painel_trazer_para_frente{"janela_painel_trazer_para_frente", "janelas_proprias", false};
  nucleo::Gancho<bool()> vidro_disponivel{"janela_vidro_disponivel", "janelas_proprias", false};
  nucleo::Gancho<std::string()> vidro_motivo{"janela_vidro_motivo", "janelas_proprias", std::string()};
  nucleo::Gancho<std::vector<std::string>(const std::string& exe, const std::string& url, const std::string& dados,
                                          double x, double y, double w, double h, const std::string& idioma,
                                          const std::string& script)>
      vidro_comando{"janela_vidro_comando", "janelas_proprias", std::vector<std::string>()};

  // Finding, pinning and fading the program's windows (Windows only).
  nucleo::Gancho<bool()> e_windows{"e_windows", "janela_win", false};
  nucleo::Gancho<ParJanela(bool ligar, const std::string& alvo)> fixar_painel{"fixar_painel", "janela_win",
                                                                              ParJanela{false, "so_windows"}};
  nucleo::Gancho<ParJanela(int valor, const std::string& alvo)> definir_opacidade{"definir_opacidade", "janela_win",
                                                                                  ParJanela{false, "so_windows"}};
  nucleo::Gancho<std::optional<bool>(const std::string& alvo)> painel_esta_fixo{"painel_esta_fixo", "janela_win",
                                                                                std::nullopt};
  nucleo::Gancho<bool(const std::string& alvo)> janela_existe{"janela_existe", "janela_win", false};
  nucleo::Gancho<bool(const JsonJanela& cfg)> precisa_administrador{"precisa_administrador", "janela_win", false};
};

// What the program gives when nothing else is injected: the system's browsers, starter and opener,
// the program's clock, detached named threads. The caller fills the program's own fields.
ContextoJanelas contexto_do_sistema();

// An opacity in percent from any JSON value (the Windows integration's rule): 30..100, a fraction
// to the nearest whole number, a text holding a number read; none for a boolean or anything else.
std::optional<int> opacidade_valida(const JsonJanela& valor);

class Janelas : public std::enable_shared_from_this<Janelas> {
 public:
  explicit Janelas(ContextoJanelas contexto);
  ~Janelas();
  Janelas(const Janelas&) = delete;
  Janelas& operator=(const Janelas&) = delete;

  ContextoJanelas& contexto() { return c_; }

  // ---- browsers and outside links
  // Installed Edge/Chrome, the preferred kind first.
  std::vector<std::string> _painel_navegadores() const;
  // {"ok", ...} for POST /api/abrir-externo.
  JsonJanela abrir_externo(const JsonJanela& url);
  JsonJanela _abrir_no_navegador(const JsonJanela& url);

  // ---- opening the panel
  // Shows the panel at the recorded address; one opening at a time (a second one while the first
  // is under way opens nothing). Blocking: callers run it on a thread of their own.
  void painel_abrir(const std::string& modo);
  // True when the own window or an application window is (or stood) open; false when the address
  // went to the default browser. Raises when even the default browser could not be asked.
  bool abrir_url_painel(const std::string& url, const std::string& modo);
  // The same for the panel of another copy of the program, which this copy hands the streamer to
  // before it ends: the window shows that copy's page, so it stays when this copy goes.
  bool abrir_url_de_outra_copia(const std::string& url, const std::string& modo);
  bool _abrir_janela_propria(const std::string& url);
  void _fixar_quando_abrir();
  // Whether the own panel window was given up for this run.
  bool janela_propria_falhou() const;

  // ---- window state and the pin and opacity routes
  JsonJanela _janela_estado(const JsonJanela& cfg);
  JsonJanela janela_fixar_post(bool ligar, const std::string& alvo = "painel");
  JsonJanela janela_transparencia_post(const JsonJanela& valor);
  static int _opacidade_do_chat(const JsonJanela& cfg);

  // ---- the detached chat window and the floating chat
  JsonJanela janela_chat_abrir();
  void _preparar_chat_quando_abrir();
  JsonJanela janela_flutuante_abrir(double x = 60, double y = 80, double w = 400, double h = 700);
  bool janela_flutuante_vidro();
  // Whether a floating-chat window this program started (glass window or browser) still runs.
  bool janela_flutuante_aberta() const;
  // Ends the floating-chat window this program started, if it still runs; whether one did.
  bool janela_flutuante_fechar();
  bool _abrir_flutuante_vidro(const std::string& url, double x, double y, double w, double h);
  void vigiar(std::shared_ptr<plataforma::Filho> proc, double x, double y, double w, double h);
  bool sem_vidro() const;

 private:
  std::string endereco(std::string_view caminho) const;
  // Hands a window process it started to the exit path.
  void janela_iniciada(const std::shared_ptr<plataforma::Filho>& f) const;
  std::shared_ptr<const JsonJanela> cfg_ou_nada() const;
  // Starts the first browser that starts with `comando(browser)`; its handle, or nothing.
  std::shared_ptr<plataforma::Filho> iniciar_navegador(
      const std::function<std::vector<std::string>(const std::string&)>& comando);
  void salvar(const std::function<void(JsonJanela&)>& mudar, const std::string& onde);
  // Watches an own window process until its page is shown, it ends, `seguir` says to stop, or
  // PRAZO_DA_PAGINA_S passes (then it is ended).
  struct Desfecho {
    enum class Tipo { pagina, terminou, sem_resposta, parado } tipo;
    int codigo = 0;
    std::string motivo;
    bool derrubada = false;  // ended with 0 without its window being closed
  };
  Desfecho acompanhar(const std::shared_ptr<plataforma::Filho>& f, const std::function<bool()>& seguir);
  // The diary's words for a window that did not come up: "(código 4: motivo)" and the like.
  static std::string entre_parenteses(const Desfecho& d);
  // Tells the diary once a run why an own window cannot be had (when there is something to say).
  void dizer_motivo(const nucleo::Gancho<std::string()>& motivo, bool& dito, std::string_view tag,
                    std::string_view comeco, std::string_view fim);

  ContextoJanelas c_;
  std::atomic<bool> de_outra_copia_{false};  // the windows started from here on outlive this copy
  std::mutex abrindo_;  // one panel opening at a time
  mutable std::mutex m_;  // every field below, one access at a time; never held over a start or wait
  // JANELA_PROPRIA
  std::shared_ptr<plataforma::Filho> propria_proc_;
  bool propria_falhou_ = false;
  bool propria_motivo_dito_ = false;  // why the own window cannot be had, told once a run
  // JANELA_CACHE
  double cache_t_ = -std::numeric_limits<double>::infinity(), cache_tc_ = -std::numeric_limits<double>::infinity();
  std::optional<bool> cache_fixa_, cache_chat_aberta_, cache_chat_fixa_;
  // CHAT_JANELA, FLU_JANELA
  double chat_t_ = -std::numeric_limits<double>::infinity();
  double flu_t_ = -std::numeric_limits<double>::infinity();
  std::shared_ptr<plataforma::Filho> flu_proc_;
  std::shared_ptr<plataforma::Filho> flu_nav_;  // the browser of the floating chat, when it went there
  bool flu_vidro_ = false, flu_sem_vidro_ = false, flu_motivo_dito_ = false;
};

}  // namespace programa::painel
