// The program's hold on the Windows desktop: it finds its own windows (the panel, the detached chat,
// the floating chat) by their titles, pins them on top, fades them, lets clicks pass through them,
// places and closes them; it decides whether to ask Windows for administrator rights and starts
// the program again elevated; and it keeps the firewall rule that lets the phone in.
//
//   programa::janela_win::JanelaWin& w = programa::janela_win::do_sistema();
//   auto [ok, erro] = w.fixar_painel(true);            // (false, "so_windows") away from Windows
//   w.definir_opacidade(json("80"), "chat");
//   w.firewall_liberar(json(47240), json(47249));
//
// Every operation asks whether it runs on Windows first; away from it nothing is touched and the
// answer is fixed (false, none, an empty list or the pair with "so_windows"). Nothing is kept
// between calls: each call finds the windows afresh. No operation lets a failure out except the
// finder `_enum_janelas`, whose callers catch.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plataforma/comando.hpp"
#include "plataforma/administrador.hpp"
#include "plataforma/janelas.hpp"

namespace programa::janela_win {

using json = nlohmann::ordered_json;
using Ambiente = std::map<std::string, std::string>;

// (ok, error text): true with the empty text, or false with "so_windows", "janela_nao_achada",
// "windows_recusou", "sem_area_da_tela", "porta_invalida", "sem_admin", "netsh_recusou",
// "nao_iniciou", "tempo_esgotado" or the name of the failure's kind.
struct ResultadoJanela {
  bool ok = false;
  std::string erro;
  bool operator==(const ResultadoJanela&) const = default;
};

// One window found: its handle and its whole title, count prefix included.
struct JanelaAchada {
  plataforma::AlcaJanela alca = 0;
  std::string titulo;
};

// Left, top, width and height in screen pixels.
struct Geometria {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Geometria&) const = default;
};

inline constexpr int OPACIDADE_MIN = 30;
inline constexpr int OPACIDADE_MAX = 100;
inline constexpr int OPACIDADE_PADRAO = 70;

// The Windows values the window operations write (WS_EX_*, HWND_*, SWP_*, LWA_ALPHA), named apart
// from the system headers' macros.
inline constexpr std::intptr_t EX_TOPMOST = 0x8;
inline constexpr std::intptr_t EX_TRANSPARENT = 0x20;
inline constexpr std::intptr_t EX_LAYERED = 0x80000;
inline constexpr std::intptr_t INSERIR_TOPMOST = -1;
inline constexpr std::intptr_t INSERIR_NOTOPMOST = -2;
inline constexpr unsigned POS_NOSIZE = 0x1;
inline constexpr unsigned POS_NOMOVE = 0x2;
inline constexpr unsigned POS_NOZORDER = 0x4;
inline constexpr unsigned POS_NOACTIVATE = 0x10;
inline constexpr std::uint32_t LWA_ALFA = 0x2;

// The class of Edge's and Chrome's top-level windows (an application window showing a panel page).
inline constexpr const char* _CLASSE_JANELA = "Chrome_WidgetWin_1";
// Every class whose windows may be ours; the class never chooses the target.
inline constexpr const char* CLASSES_ACEITAS[] = {_CLASSE_JANELA, "VantiroPainel", "QuelvarindaPainel",
                                                  "VantiroFlutuante"};

// The windowless program a background relaunch of a script build uses; set, the program never asks
// for administrator rights.
inline constexpr const char* VAR_EXE_FUNDO = "LUMASTREX_EXE_FUNDO";
// The program to start elevated when the caller names none.
inline constexpr const char* VAR_EXE_ADMIN = "LUMASTREX_EXE_ADMIN";

inline constexpr const char* NOME_REGRA_FW = "Vantiro (celular)";
inline constexpr const char* NOME_REGRA_FW_ANTIGO = "Quelvarinda (celular)";

// Whether `titulo` is one of the target's titles ("painel", "chat", "flutuante"; anything else
// means "painel"), optionally after "(n) " with one to four digits. Exact, letter case counts.
bool titulo_do_alvo(std::string_view alvo, std::string_view titulo);

// Any value to an opacity percentage 30..100: numbers and numeric text (blanks around, exponents)
// rounded half to even; true/false, other kinds, no number or a non-finite one give `padrao`,
// which is handed back unchanged (none tells the caller the value was unusable).
std::optional<int> opacidade_valida(const json& v, std::optional<int> padrao = OPACIDADE_PADRAO);

// The wanted rectangle fitted into the work area: at most 60 % × 90 % of it, at least 280 × 260
// (never more than the area), kept inside it. Numbers are cut toward zero, whole-number text and
// true/false are taken; any other value puts 400 × 700 at 60, 60 from the area's corner in place of
// all four. An infinite number throws std::overflow_error.
Geometria limitar_geometria(const json& x, const json& y, const json& w, const json& h, std::int64_t esq,
                            std::int64_t topo, std::int64_t dir_, std::int64_t base);

// The settings switch the phone access on and do not forbid asking for rights.
bool precisa_administrador(const json& cfg);

// Whether asking for administrator rights is worth it now (pure).
bool deve_pedir_administrador(const json& cfg, const std::vector<std::string>& argv, const Ambiente& env,
                              bool windows, bool admin, bool pode_elevar = true);

// The name of the failure being handled, as one word: its type's name with "::" and blanks made "_".
// Called inside a catch.
std::string nome_da_falha_atual();

class JanelaWin {
 public:
  struct Ligacoes {
    plataforma::Janelas* janelas = nullptr;
    bool windows = false;
    // The system's answers on administrator rights (plataforma/administrador.hpp).
    std::function<bool()> eh_admin = plataforma::eh_administrador;
    std::function<bool()> pode_elevar = plataforma::pode_virar_admin_sem_senha;
    std::function<bool(const std::filesystem::path& exe, const std::vector<std::string>& argumentos,
                       const std::filesystem::path& pasta)>
        reabrir = plataforma::reabrir_como_administrador;
    std::function<plataforma::SaidaComando(const plataforma::PedidoComando&)> rodar = plataforma::rodar_comando;
    std::function<std::optional<std::string>(const std::string&)> ler_env;
    // The running program's own executable.
    std::function<std::filesystem::path()> exe_atual;
    // Seconds a run of netsh may take before it is ended.
    double limite_netsh_s = 20.0;
  };

  explicit JanelaWin(Ligacoes l);

  bool e_windows() const { return l_.windows; }

  // The windows of the target, in the system's order. Throws when the walk cannot be made.
  std::vector<JanelaAchada> _enum_janelas(std::string_view alvo = "painel");
  // True when the target has a window now; none away from Windows or when the finder fails.
  std::optional<bool> janela_existe(std::string_view alvo = "painel");
  // Posts the close request to every window of the target.
  ResultadoJanela fechar_janela(std::string_view alvo = "flutuante");
  // Ctrl, Alt and C all held down at this moment.
  bool atalho_ctrl_alt_c();

  // Whether a window of the target is pinned on top; none when none is found or on any failure.
  std::optional<bool> painel_esta_fixo(std::string_view alvo = "painel");
  ResultadoJanela fixar_painel(bool ligar, std::string_view alvo = "painel");
  ResultadoJanela definir_opacidade(const json& percentual, std::string_view alvo = "chat");
  ResultadoJanela atravessar(bool ligar, std::string_view alvo = "flutuante");
  // With `pixels_da_pagina` the numbers are the page's pixels (what the glass window's settings
  // hold), turned into each window's screen pixels by its monitor's scale, never below 100 %.
  ResultadoJanela posicionar(const json& x, const json& y, const json& w, const json& h,
                             std::string_view alvo = "flutuante", bool pixels_da_pagina = false);

  bool eh_administrador();
  // The account becomes administrator by a yes/no prompt alone; true when it cannot be told.
  bool pode_virar_admin_sem_senha();
  // Asks Windows to start the program again as administrator; true when the person said yes.
  bool reabrir_como_administrador(const std::optional<std::string>& script,
                                  const std::vector<std::string>& argv_extra = {},
                                  const std::filesystem::path& pasta = {}, const std::filesystem::path& exe = {});

  // Creates or rebuilds the inbound rule for the phone's ports, local subnet only.
  ResultadoJanela firewall_liberar(const json& porta_ini, const json& porta_fim);
  // Deletes the rule under its current and its old name.
  ResultadoJanela firewall_remover();
  // Runs netsh with `args`, windowless; (exit code, output then errors). Throws
  // plataforma::ErroComando when it cannot start, plataforma::ErroTempoComando past `timeout`.
  std::pair<int, std::string> _netsh(const std::vector<std::string>& args, double timeout);

 private:
  // The frame of the changing operations: find the target's windows, change each, answer the pair.
  ResultadoJanela em_cada_janela(std::string_view alvo, const std::function<bool(plataforma::AlcaJanela)>& mudar);
  static ResultadoJanela mudar_todas(const std::vector<JanelaAchada>& achadas,
                                     const std::function<bool(plataforma::AlcaJanela)>& mudar);

  Ligacoes l_;
};

// The one over this computer's desktop, rights and firewall.
JanelaWin& do_sistema();

}  // namespace programa::janela_win
