// The desktop's top-level windows as the program's window operations see them: walked in the
// system's order, read only by their title and class, and changed through their extended style,
// their place, their alpha and a close request. Also the work area and whether a key is held.
//
//   plataforma::Janelas& j = plataforma::janelas_do_sistema();
//   for (plataforma::AlcaJanela h : j.listar())
//     if (j.visivel(h) && j.tamanho_titulo(h) > 0) ...
//
// Away from Windows there is no such desktop: `e_windows()` is false and the stand-in lists no
// window and refuses every change.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

// True when the program runs on Windows.
bool e_windows();

// A window handle, pointer wide.
using AlcaJanela = std::uintptr_t;

// Screen pixels, as the system gives them to this process.
struct AreaTela {
  long esq = 0, topo = 0, dir = 0, base = 0;
};

class Janelas {
 public:
  virtual ~Janelas() = default;
  // Every top-level window, in the order the system walks them. Throws std::runtime_error when the
  // system's window functions cannot be reached.
  virtual std::vector<AlcaJanela> listar() = 0;
  virtual bool visivel(AlcaJanela h) = 0;
  // The title's length in UTF-16 units; 0 when it has none or cannot be read.
  virtual int tamanho_titulo(AlcaJanela h) = 0;
  // The title read into room for `tamanho` units and its terminator, as UTF-8.
  virtual std::string titulo(AlcaJanela h, int tamanho) = 0;
  // The class name (at most 256 units), as UTF-8.
  virtual std::string classe(AlcaJanela h) = 0;
  // The extended style word, signed and pointer wide.
  virtual std::intptr_t estilo_estendido(AlcaJanela h) = 0;
  virtual void definir_estilo_estendido(AlcaJanela h, std::intptr_t estilo) = 0;
  // Place, size and stacking (`depois_de`: the insert-after handle, -1 topmost, -2 not topmost);
  // true when the system accepted it.
  virtual bool definir_posicao(AlcaJanela h, std::intptr_t depois_de, int x, int y, int larg, int alt,
                               unsigned flags) = 0;
  // The whole window's alpha (a layered window); true when accepted.
  virtual bool definir_alfa(AlcaJanela h, std::uint32_t chave_cor, std::uint8_t alfa, std::uint32_t flags) = 0;
  // The primary display's work area (what the taskbar leaves); nothing when it cannot be read.
  virtual std::optional<AreaTela> area_de_trabalho() = 0;
  virtual bool maximizada(AlcaJanela h) = 0;
  // Brings a maximised window back to its normal size.
  virtual void restaurar(AlcaJanela h) = 0;
  // Posts the close request a click on the close button makes; true when it was posted.
  virtual bool pedir_fechar(AlcaJanela h) = 0;
  // Whether the virtual key is down at this moment.
  virtual bool tecla_abaixada(int tecla_virtual) = 0;
  // The dots per inch of the monitor the window is on (96 at 100 %); nothing when the system
  // cannot say.
  virtual std::optional<unsigned> dpi(AlcaJanela h) = 0;
};

// This computer's desktop, one for the whole process.
Janelas& janelas_do_sistema();

}  // namespace plataforma
