// The one-shot signal on the program's clock: set before or during a wait, and waits of several
// threads that each run out at their own time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apoio/espera.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/sinal.hpp"

namespace {

TEST(Sinal, DefinidoAntesOuDuranteAEspera) {
  nucleo::Sinal s;
  EXPECT_FALSE(s.definido());
  std::thread t([&] { s.definir(); });
  EXPECT_TRUE(s.esperar(-1));  // no limit: until it is set
  t.join();
  EXPECT_TRUE(s.esperar(0));
  EXPECT_TRUE(s.definido());
}

TEST(Sinal, CadaEsperaVenceNoSeuTempo) {
  auto r = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(r);
  nucleo::Sinal s;
  std::atomic<int> curta{-1}, longa{-1};
  std::thread a([&] { curta = s.esperar(1.0); });
  std::thread b([&] { longa = s.esperar(10.0); });
  EXPECT_TRUE(apoio::ate_que([&] { return r->pendentes() >= 2; }, std::chrono::milliseconds(1))) << r->pendentes();
  r->avancar(1.0);
  a.join();
  EXPECT_EQ(curta.load(), 0);
  EXPECT_EQ(longa.load(), -1) << "the short wait's timer must not end the long one";
  s.definir();
  b.join();
  EXPECT_EQ(longa.load(), 1);
  EXPECT_EQ(r->pendentes(), 0u) << "a wait that ended takes its timer back";
}

}  // namespace
