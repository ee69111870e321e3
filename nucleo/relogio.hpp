// The program's clock: wall time, monotonic time and timers, replaceable in tests.
//
//   double t = nucleo::relogio().monotonico();      // seconds, never goes back
//   double agora = nucleo::relogio().parede();      // seconds since the epoch
//
// Everything that waits (nucleo::dormir, the no_loop time-out, the task guard) schedules its
// wake-up through relogio().agendar(), so a test that installs a RelogioManual decides when
// time passes:
//
//   auto manual = std::make_shared<nucleo::RelogioManual>();
//   nucleo::TrocaRelogio troca(manual);   // back to the previous clock at the end of the scope
//   manual->avancar(5.0);                 // fires every timer due within those 5 s, in order
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace nucleo {

class Relogio {
 public:
  virtual ~Relogio() = default;
  // Seconds since the Unix epoch (may jump when the computer's time is set).
  virtual double parede() const = 0;
  // Seconds on a clock that never goes back; only differences mean something.
  virtual double monotonico() const = 0;
  // Calls `vencer` once, from any thread, when `segundos` have passed on this clock. Returns an id
  // for desmarcar(). `vencer` must be quick (as a rule it posts to the loop).
  virtual std::uint64_t agendar(double segundos, std::function<void()> vencer) = 0;
  // Removes a timer that has not fired; true when it was still waiting.
  virtual bool desmarcar(std::uint64_t id) = 0;
};

// The real clock; its timers fire on one thread of its own ("relogio"), made at the first use.
class RelogioSistema final : public Relogio {
 public:
  RelogioSistema();
  ~RelogioSistema() override;
  double parede() const override;
  double monotonico() const override;
  std::uint64_t agendar(double segundos, std::function<void()> vencer) override;
  bool desmarcar(std::uint64_t id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A clock that moves only when told. Timers fire on the thread that calls avancar().
class RelogioManual final : public Relogio {
 public:
  explicit RelogioManual(double parede_inicial = 1'700'000'000.0, double monotonico_inicial = 1000.0);
  double parede() const override;
  double monotonico() const override;
  std::uint64_t agendar(double segundos, std::function<void()> vencer) override;
  bool desmarcar(std::uint64_t id) override;
  // Moves both clocks forward, firing each due timer (in deadline order) with the clocks set to
  // its deadline.
  void avancar(double segundos);
  // Moves the wall clock alone, as setting the computer's time does (back when negative).
  void acertar_parede(double segundos);
  // How many timers are waiting.
  std::size_t pendentes() const;
  // Seconds until the earliest waiting timer is due (0 when it is due already); none without one.
  std::optional<double> ate_o_proximo() const;

 private:
  mutable std::mutex m_;
  double parede_, mono_;
  std::uint64_t proximo_ = 1;
  std::multimap<double, std::pair<std::uint64_t, std::function<void()>>> timers_;
};

// The clock in use (the system clock unless a test installed another).
Relogio& relogio();
// A moment kept on the monotonic clock, as the wall clock reads it now: durations and their order
// are kept on the monotonic clock, which setting the computer's time does not move; the wall clock
// only names the moment, to find the log's lines and files of that time.
inline double na_parede(double monotonico) {
  const Relogio& r = relogio();
  return r.parede() - (r.monotonico() - monotonico);
}
// The other way: a wall-clock moment (a file's, a log line's) on the monotonic clock.
inline double no_monotonico(double parede) {
  const Relogio& r = relogio();
  return r.monotonico() - (r.parede() - parede);
}
std::shared_ptr<Relogio> relogio_compartilhado();
// Installs `r` (nullptr: the system clock); returns the previous one.
std::shared_ptr<Relogio> usar_relogio(std::shared_ptr<Relogio> r);

// Installs a clock for the life of a scope.
class TrocaRelogio {
 public:
  explicit TrocaRelogio(std::shared_ptr<Relogio> r) : anterior_(usar_relogio(std::move(r))) {}
  ~TrocaRelogio() { usar_relogio(anterior_); }
  TrocaRelogio(const TrocaRelogio&) = delete;
  TrocaRelogio& operator=(const TrocaRelogio&) = delete;

 private:
  std::shared_ptr<Relogio> anterior_;
};

}  // namespace nucleo
