// The system's clock, moved forward by the jumps a test asks for, and stopped while the test
// holds it: the program's own waits and readings (nucleo::relogio) pass the jumped time at once,
// or see none pass while it stands, while everything that waits for real input (sockets, files,
// other programs) keeps real time.
#pragma once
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
  std::multimap<double, std::pair<std::uint64_t, std::function<void()>>> timers_;  // by monotonic deadline
  bool parar_ = false;
  std::thread thread_;
};

}  // namespace teste
