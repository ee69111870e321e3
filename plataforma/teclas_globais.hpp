// Global hotkeys: key combinations that reach the program whichever window is in front.
//
// One provider per listening thread. Everything but `pedir_sair` runs on the thread that made it
// (on Windows the hotkeys belong to that thread's message queue).
//
//   auto t = plataforma::teclas_globais();          // throws when the system offers no hotkeys
//   bool ok = t->registrar(1, 0x4002 | 0x0001, 'K'); // Ctrl+Alt+K; false: taken by another program
//   while (int id = t->esperar(); id > 0) apertou(id);
//   t->liberar(1);
#pragma once
#include <memory>
#include <stdexcept>

namespace plataforma {

// The modifier flags are the system's own (Alt 1, Ctrl 2, Shift 4, Win 8, no-repeat 0x4000), the
// key codes its virtual-key codes.
class TeclasGlobais {
 public:
  virtual ~TeclasGlobais() = default;
  // Takes one combination under `id`; false when it is refused (held elsewhere, unknown key).
  virtual bool registrar(int id, unsigned flags, int vk) = 0;
  // False when this keyboard has no such key at all (so a refusal is not another program's doing).
  virtual bool tecla_existe(int /*vk*/) { return true; }
  virtual void liberar(int id) = 0;
  // Blocks until a press (its id, > 0), a quit request (0), an error (-1) or the loss of the
  // display server (SEM_TELA). With the no-repeat flag a held combination reports one press.
  virtual int esperar() = 0;
  static constexpr int SEM_TELA = -2;
  // Any thread: the next (or current) `esperar` answers 0.
  virtual void pedir_sair() = 0;
};

struct SemTeclasGlobais : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The provider for the calling thread; throws SemTeclasGlobais when the system's hotkeys cannot be
// reached (no display server on Linux).
std::unique_ptr<TeclasGlobais> teclas_globais();

}  // namespace plataforma
