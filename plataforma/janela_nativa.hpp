// The program's own windows, as the window processes (panel and floating chat) need them: process
// set-up, one window class and its windows, the message loop and timers, the monitors, the cursor
// and mouse button, extended styles and the compositor's frame attributes. Everything a window
// process does with the system goes through one `JanelasNativas`, so the window logic runs on a fake
// in tests. Numbers (styles, messages, attributes) are the system's own.
//
// Linux has no such windows: its back end answers as a system where they cannot be made (see
// janelas_nativas), and the window processes end before any window exists.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plataforma {

using Janela = std::intptr_t;  // a window handle; 0 is none

struct Retangulo {
  int esquerda = 0, topo = 0, direita = 0, baixo = 0;
  bool operator==(const Retangulo&) const = default;
};
struct Ponto {
  int x = 0, y = 0;
};

// The window procedure: the result of one message.
using ProcJanela = std::function<std::intptr_t(Janela, unsigned msg, std::uintptr_t wp, std::intptr_t lp)>;

struct ClasseJanela {
  std::string nome;
  std::filesystem::path icone;          // an .ico file (48 and 16 pixels); empty: the system's icon
  std::optional<std::uint32_t> pincel;  // background colour 0x00BBGGRR; none: nothing is painted
  ProcJanela procedimento;
};

struct CriacaoJanela {
  std::string classe;
  std::string titulo;
  std::uint32_t estilo = 0;
  std::uint32_t estilo_ex = 0;
  int x = 0, y = 0, largura = 0, altura = 0;
};

class JanelasNativas {
 public:
  virtual ~JanelasNativas() = default;

  // --- the process
  // A single-threaded COM apartment on the calling thread; false only when COM cannot be reached.
  virtual bool iniciar_com() = 0;
  // Per-monitor DPI awareness (version 2); errors pass unseen.
  virtual void ciente_de_dpi() = 0;
  // The process's application identity (taskbar grouping); errors pass unseen.
  virtual void definir_app_id(const std::string& id) = 0;
  // A variable of this process's environment, in the C runtime's copy and the system's block.
  virtual void definir_variavel(const std::string& nome, const std::string& valor) = 0;
  // The build number of the running system; 0 when it cannot be read.
  virtual int versao_do_sistema() = 0;
  // Loads the compositor library; false when it cannot (frame attributes are then never set).
  virtual bool carregar_compositor() = 0;
  // The system DPI; none when it cannot be read.
  virtual std::optional<int> dpi_do_sistema() = 0;
  // The primary monitor's work area (zeros when it cannot be read).
  virtual Retangulo area_de_trabalho() = 0;
  // The work area of the monitor nearest to `r`; none when there is no monitor or no answer.
  virtual std::optional<Retangulo> area_do_monitor_proximo(const Retangulo& r) = 0;

  // --- windows and messages
  virtual bool registrar_classe(const ClasseJanela& classe) = 0;
  virtual Janela criar_janela(const CriacaoJanela& c) = 0;  // created hidden; 0 on failure
  virtual void destruir(Janela j) = 0;
  // Shows the window; `ativar` also brings it to the front, otherwise the focus stays where it is.
  virtual void mostrar(Janela j, bool ativar) = 0;
  // A timer whose ticks arrive as WM_TIMER with `id` in wp.
  virtual void iniciar_timer(Janela j, unsigned id, unsigned ms) = 0;
  // Posts WM_CLOSE; safe from any thread.
  virtual void postar_fechar(Janela j) = 0;
  // Ends the message loop with `codigo` (PostQuitMessage).
  virtual void encerrar_laco(int codigo) = 0;
  // Runs the message loop: the quit code, or none when reading a message failed.
  virtual std::optional<int> laco_de_mensagens() = 0;
  virtual std::intptr_t padrao(Janela j, unsigned msg, std::uintptr_t wp, std::intptr_t lp) = 0;
  // Sets the smallest tracking size in the MINMAXINFO that lp of WM_GETMINMAXINFO points to.
  virtual void tamanho_minimo(std::intptr_t lp, int x, int y) = 0;
  virtual Retangulo retangulo_cliente(Janela j) = 0;  // zeros when it cannot be read
  virtual Retangulo retangulo_janela(Janela j) = 0;   // screen pixels

  // --- input, position and style
  virtual bool botao_esquerdo_apertado() = 0;  // the system-wide state of the left button
  virtual Ponto cursor() = 0;                  // screen pixels
  // Whether the system cursor shows; none when the system did not answer.
  virtual std::optional<bool> cursor_visivel() = 0;
  virtual Janela janela_da_frente() = 0;
  virtual void mover(Janela j, int x, int y) = 0;                   // keeps size, order and focus
  virtual void redimensionar(Janela j, int largura, int altura) = 0;  // keeps place, order and focus
  virtual std::intptr_t estilo_ex(Janela j) = 0;
  virtual void definir_estilo_ex(Janela j, std::intptr_t estilo) = 0;
  // A fully opaque layered window (alpha 255).
  virtual void camada_opaca(Janela j) = 0;
  // One compositor attribute with a 32-bit value; failures pass unseen.
  virtual void atributo_compositor(Janela j, unsigned atributo, std::int32_t valor) = 0;
};

// This system's back end, for the window process's own thread.
std::unique_ptr<JanelasNativas> janelas_nativas();

// From the main program: posts WM_CLOSE to at most `maximo` top-level windows of the class whose
// process runs this same executable file, and says how many; throws when the system cannot be
// reached.
int fechar_janelas_da_classe(const std::string& classe, int maximo);
// Restores (when minimised) and brings forward the first such window of the class; false when
// there is none. Throws when the system cannot be reached.
bool trazer_classe_para_frente(const std::string& classe);

}  // namespace plataforma
