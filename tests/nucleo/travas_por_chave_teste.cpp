// One lock per key for threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "nucleo/travas_por_chave.hpp"

namespace {

TEST(TravasPorChave, MesmaChaveEmFilaChavesDiferentesJuntas) {
  nucleo::TravasPorChave travas;
  std::atomic<int> dentro{0}, maximo{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 50; ++k) {
        auto p = travas.trancar("a");
        const int agora = ++dentro;
        int velho = maximo.load();
        while (agora > velho && !maximo.compare_exchange_weak(velho, agora)) {
        }
        std::this_thread::yield();
        --dentro;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(maximo.load(), 1);
  // Another key is free while "a" is held (the thread would never end otherwise).
  auto a = travas.trancar("a");
  std::thread([&] { auto b = travas.trancar("b"); }).join();
  a.soltar();
  EXPECT_EQ(travas.chaves_em_uso(), 0u);  // nothing kept once nobody holds a key
}

TEST(TravasPorChave, ReentranteEMovel) {
  nucleo::TravasPorChave travas;
  auto p1 = travas.trancar("x");
  auto p2 = travas.trancar("x");  // same thread: no deadlock
  EXPECT_EQ(travas.chaves_em_uso(), 1u);
  nucleo::TravasPorChave::Posse movida = std::move(p1);
  p2.soltar();
  EXPECT_EQ(travas.chaves_em_uso(), 1u);
  std::atomic<bool> pegou{false};
  std::thread t([&] {
    auto p = travas.trancar("x");
    pegou = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(pegou.load());
  movida.soltar();
  t.join();
  EXPECT_TRUE(pegou.load());
  EXPECT_EQ(travas.chaves_em_uso(), 0u);
}

}  // namespace
