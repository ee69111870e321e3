// The glass window: the floating chat in a borderless window of its own process whose background is
// see-through, started with "--janela-vidro <address> --dados <folder> --geo x,y,w,h --idioma pt".
// Besides the page it polls the floating-chat settings once a second (background, lock), moves and
// resizes itself from the page's top bar and corner, lets the mouse through to a game that hides
// the cursor, keeps a short log `_log-vidro.txt` and closes itself after 20 failed polls in a row.
// Exit codes as the panel window's.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/hora.hpp"
#include "programa/janelas/hospede_web.hpp"
#include "programa/janelas/janela_painel.hpp"

namespace programa::janela_vidro {

inline constexpr const char* CLASSE = "VantiroFlutuante";
inline constexpr const char* APP_ID = "Vantiro.ChatFlutuante";
inline constexpr int LARG_MIN = 280;
inline constexpr int ALT_MIN = 260;
inline constexpr int BARRA_ARRASTAR = 46;
inline constexpr int ZONA_BOTOES = 160;
inline constexpr int CANTO_TAMANHO = 20;
inline constexpr std::uint32_t EX_SEM_FOLHA = 0x00200000;   // WS_EX_NOREDIRECTIONBITMAP
inline constexpr std::uint32_t ESTILO_JANELA = 0x800A0000;  // WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX
inline constexpr int FALHAS_PARA_FECHAR = 20;
inline constexpr int ARRASTO_MINIMO = 4;  // px of travel before a press moves anything
inline constexpr unsigned TIMER_PONTEIRO = 1, TIMER_CONFIG = 2;
inline constexpr unsigned MS_PONTEIRO = 15, MS_CONFIG = 1000;

using Geometria = std::array<long long, 4>;  // x, y, w, h
inline constexpr Geometria GEO_PADRAO = {60, 80, 400, 700};

// The title by language; any other code takes the Portuguese one.
std::string titulo(std::string_view idioma);

struct ArgumentosVidro {
  std::string url;
  std::string dados;
  Geometria geo = GEO_PADRAO;
  std::string idioma = "pt";
};

std::vector<std::string> comando(const std::string& exe, const std::string& url, const std::string& dados, double x,
                                 double y, double w, double h, const std::string& idioma = "pt",
                                 const std::string& script = "");
ArgumentosVidro ler_argumentos(const std::vector<std::string>& argv);
// This build is the packaged executable (there is no script build).
bool compilado();
// The loader library for the glass window: in the program folder, and in a script build also in
// the maker's build folder beside the source folder. Empty when none is there.
std::filesystem::path achar_dll(const std::filesystem::path& pasta_programa, bool compilado);
std::filesystem::path achar_dll();
// The glass window may be tried: a loader library was found, or the installed web view runtime
// for the program's own loader.
bool disponivel();
// Why it cannot be tried, for the diary; empty when it can, and where there is nothing to say.
std::string motivo_indisponivel();

// --- placement and background

// Screen geometry for the stored one: scaled (halves to the even neighbour), then shrunk and
// pulled inside `area` unless the area is empty. A scale that is not a number or lies outside
// 0.5 to 4.0 counts as 1.0.
Geometria geometria_na_tela(const Geometria& geo, double escala, const plataforma::Retangulo& area);

enum class Fundo { acrilico, transparente, nada };
std::string_view nome(Fundo f);
// The background mode the floating-chat settings ask for.
Fundo fundo_desejado(const nlohmann::ordered_json& cfg);

// --- the log

// `_log-vidro.txt` in the log folder: the last 200 lines of this process, each "%H:%M:%S " and
// the text cut to 300 characters, CR LF line ends; written anew with every line, silently.
class Registro {
 public:
  explicit Registro(std::filesystem::path pasta, std::function<nucleo::Instante()> agora = {});
  void anotar(std::string_view txt) noexcept;
  const std::deque<std::string>& linhas() const { return linhas_; }
  static std::filesystem::path pasta_do_log(const std::string& dados);

 private:
  std::filesystem::path pasta_;
  std::function<nucleo::Instante()> agora_;
  std::deque<std::string> linhas_;
};

// --- the window's state

enum class TipoArrasto { nada, mover, tamanho };
struct Arrasto {
  TipoArrasto tipo = TipoArrasto::nada;
  int x0 = 0, y0 = 0;
  long long a = 0, b = 0;  // left and top (move) or width and height (resize) at the press
  bool comecou = false;
};

struct EstadoVidro : hospede_web::EstadoWeb {
  std::optional<Fundo> fundo;
  std::atomic<Fundo> quer{Fundo::acrilico};
  std::atomic<int> falhas{0};
  std::atomic<bool> travado{false};
  std::optional<Arrasto> arrasto;
  std::optional<bool> trav_aplicado;
  std::optional<bool> passando;
};

// Everything the window thread's steps share.
struct Vidro {
  plataforma::JanelasNativas& sis;
  EstadoVidro& estado;
  Registro& registro;
  double escala = 1.0;
  bool dwm = false;
  plataforma::Janela hwnd = 0;
};

// Brings the frame's compositor attributes in line with the mode (only when it changed).
void aplicar_fundo(Vidro& v, Fundo modo);
// Scale and screen geometry for the stored place; writes the placement line.
Geometria posicionar(Vidro& v, const Geometria& geo);

// --- the settings poll

// The settings route beside the page address.
std::string url_config(std::string_view url);
// One reply's body read into the state (mode, then lock); false when it cannot be read, the
// fields written before the fault keeping their values.
bool ler_resposta_config(std::string_view corpo, EstadoVidro& e);
// One request: (status, body); throws on a transport failure.
using PedirConfig = std::function<std::pair<int, std::string>(const std::string& url)>;
std::pair<int, std::string> pedir_config(const std::string& url);
// The poll thread's body: until `esperar` (up to 1 s) says the window's loop has ended.
void perguntar(const std::string& url, EstadoVidro& e, const std::function<bool(double)>& esperar,
               const PedirConfig& pedir = pedir_config);

// --- input

bool cursor_escondido(plataforma::JanelasNativas& sis);
void arrastar(Vidro& v);
void deixar_passar(Vidro& v);
void travar(Vidro& v, bool ligar);
std::intptr_t wndproc(Vidro& v, hospede_web::Hospede& h, plataforma::Janela hwnd, unsigned m, std::uintptr_t wp,
                      std::intptr_t lp);

// --- the process

int rodar(const std::string& url, const std::string& dados, const Geometria& geo, const std::string& idioma,
          janela_painel::MeiosJanela& meios);
int rodar(const std::string& url, const std::string& dados, const Geometria& geo, const std::string& idioma);
// The start-up road of "--janela-vidro": 2 without a usable address, else the window's result.
int executar(const std::vector<std::string>& argv);

}  // namespace programa::janela_vidro
