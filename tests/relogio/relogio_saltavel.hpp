// The system's clock, moved forward by the jumps a test asks for, and stopped while the test
// holds it: the program's own waits and readings (nucleo::relogio) pass the jumped time at once,
// or see none pass while it stands, while everything that waits for real input (sockets, files,
// other programs) keeps real time.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "nucleo/relogio.hpp"

namespace teste {

class RelogioSaltavel final : public nucleo::Relogio {
 public:
  RelogioSaltavel();
  ~RelogioSaltavel() override;
  double parede() const override;
  double monotonico() const override;
  std::uint64_t agendar(double segundos, std::function<void()> vencer) override;
  bool desmarcar(std::uint64_t id) override;
  // Both clocks `segundos` forward; the timers due by then fire at once, in deadline order.
  void saltar(double segundos);
  // saltar(), then waits until as many timers of delay `passo` have been set as there were of
  // that delay coming due with the jump: on a stopped clock, each loop that sleeps `passo` between
  // its turns has taken the turn the jump gave it, and set its next sleep (what that turn sent and
  // waited for is done). False when `limite` passed first.
  bool saltar_e_esperar_voltas(double segundos, double passo, std::chrono::milliseconds limite);
  // Both clocks stand still (no timer comes due) until seguir(), which goes on from where they
  // stood; a jump meanwhile still moves them.
  void parar();
  void seguir();

 private:
  void rodar();
  double mono_() const;  // under m_
  mutable std::mutex m_;
  std::condition_variable cv_;
  double desvio_ = 0.0;
  bool parado_ = false;
  double parado_mono_ = 0.0, parado_parede_ = 0.0;  // where they stand while parado_
  std::uint64_t proximo_ = 1;
  struct Timer {
    std::uint64_t id;
    double atraso;  // as asked, for saltar_e_esperar_voltas
    std::function<void()> vencer;
  };
  std::multimap<double, Timer> timers_;  // by monotonic deadline
  std::map<double, std::uint64_t> marcados_;  // timers set so far, by delay
  std::condition_variable marcou_;
  bool parar_ = false;
  std::thread thread_;
};

}  // namespace teste
