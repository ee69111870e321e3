// A one-shot signal for threads: set once, never cleared; any number of threads may wait on it,
// each for at most a time of its own. Waits run on the program's clock (nucleo::relogio), so a
// test that installs a manual clock decides when a wait runs out.
//
//   auto s = std::make_shared<nucleo::Sinal>();
//   std::thread t([s] { if (s->esperar(6.0)) ...; });   // true: it was set in time
//   s->definir();
#pragma once
#include <memory>

namespace nucleo {

class Sinal {
 public:
  Sinal();
  bool definido() const;
  void definir();
  // Waits up to `segundos`, returning at once when the signal is or becomes set; true when set.
  // A negative time waits with no limit.
  bool esperar(double segundos);

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

}  // namespace nucleo
