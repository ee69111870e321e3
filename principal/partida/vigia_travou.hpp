// The freeze watchdog: a thread of its own that checks every 2 s whether the loop still runs short
// calls, and writes one "TRAVOU" entry (at most one every 10 minutes) when it has not for more than
// 8 s, with what every thread was doing.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace nucleo {
class Laco;
}

namespace principal {

inline constexpr double TRAVA_S = 8.0;

// The heartbeat: the monotonic time of the last beat (set when the program loads).
double batida();
void definir_batida(double t);

// What the watchdog's body uses; tests give a clock of their own.
struct AlvoVigiaTravou {
  std::function<double()> agora;           // monotonic seconds
  std::function<void(double)> dormir;      // blocks the watchdog's thread
  std::function<bool(std::function<void()>)> postar;  // to the loop; false once it is closed
  std::function<void(double parado)> alarme;           // writes the entry
};

// The watchdog's body; returns when the loop refuses new work because it is closed.
void _vigia_travou(const AlvoVigiaTravou& alvo);

// What every thread is doing, the loop's thread first, cut at 18000 characters.
std::string _pilhas_de_todos();

// The loop as other threads may reach it while it lives: fechar() before the loop goes away.
class AlcanceLaco {
 public:
  explicit AlcanceLaco(nucleo::Laco* laco);
  bool postar(std::function<void()> f);
  void fechar();

 private:
  struct Estado;
  std::shared_ptr<Estado> e_;
  friend void vigia_travamento_iniciar(const AlcanceLaco& laco);
};

// Starts the thread "vigia-travou" for the loop (a failure to start it is ignored).
void vigia_travamento_iniciar(const AlcanceLaco& laco);

}  // namespace principal
