// The shared counters: no count lost however many threads add to the same keys, a reader sees
// every count made before it read, any key counts (long ones, empty, many more than a thread keeps
// at hand), and two sets of counters never mix, also one made where another was.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "principal/comum/compartilhado.hpp"

namespace {

using principal::Contadores;
using Mapa = std::map<std::string, long long, std::less<>>;

TEST(Contadores, NenhumaContagemSePerdeEntreThreads) {
  Contadores c;
  const std::vector<std::string> chaves = {
      "cmd_total", "cmd_falho", "", "ev_SEGUIR", "uma_chave_bem_mais_longa_que_as_outras_todas", "k1", "k2",
      "k3", "k4", "k5", "k6", "k7", "k8", "k9"};  // more keys than a thread remembers
  constexpr int threads = 8, voltas = 2000;
  std::vector<std::thread> ts;
  for (int i = 0; i < threads; ++i)
    ts.emplace_back([&, i] {
      for (int v = 0; v < voltas; ++v) {
        c.mais_um("cmd_total");
        c.mais_um(chaves[static_cast<std::size_t>(v + i) % chaves.size()]);
        c.mais_um("so_da_thread_" + std::to_string(i));
      }
    });
  // A reader beside them never sees a count go back.
  Mapa visto;
  for (int r = 0; r < 200; ++r) {
    const Mapa agora = c.copia();
    for (const auto& [k, n] : visto) EXPECT_GE(agora.count(k) ? agora.at(k) : 0, n) << k;
    visto = agora;
  }
  for (auto& t : ts) t.join();

  Mapa esperado;
  for (int i = 0; i < threads; ++i)
    for (int v = 0; v < voltas; ++v) {
      ++esperado["cmd_total"];
      ++esperado[chaves[static_cast<std::size_t>(v + i) % chaves.size()]];
      ++esperado["so_da_thread_" + std::to_string(i)];
    }
  EXPECT_EQ(c.copia(), esperado);
  for (const auto& [k, n] : esperado) EXPECT_EQ(c.ler(k), n) << k;
  EXPECT_EQ(c.ler("nunca_contada"), 0);
}

TEST(Contadores, ConjuntosNaoSeMisturamEZerarRecomeca) {
  auto a = std::make_unique<Contadores>();
  Contadores b;
  for (int i = 0; i < 3; ++i) a->mais_um("x");
  b.mais_um("x");
  EXPECT_EQ(a->ler("x"), 3);
  EXPECT_EQ(b.ler("x"), 1);

  // Reset: only the keys counted since are listed, from 1 again.
  a->mais_um("y");
  a->zerar();
  EXPECT_EQ(a->copia(), Mapa{});
  EXPECT_EQ(a->ler("x"), 0);
  a->mais_um("x");
  EXPECT_EQ(a->copia(), (Mapa{{"x", 1}}));

  // A set made after another went, wherever it lands, starts empty and counts on its own.
  for (int i = 0; i < 4; ++i) {
    a.reset();
    a = std::make_unique<Contadores>();
    EXPECT_EQ(a->copia(), Mapa{});
    a->mais_um("x");
    EXPECT_EQ(a->copia(), (Mapa{{"x", 1}}));
  }
  EXPECT_EQ(b.copia(), (Mapa{{"x", 1}}));
}

}  // namespace
