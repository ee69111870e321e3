// The bounded rings: oldest first once they wrap, the new entry written into the slot it takes,
// and a failed write that drops only that entry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "principal/comum/compartilhado.hpp"

namespace {

using principal::Anel;
using principal::AnelFixo;

std::vector<std::string> numeros(int de, int ate) {
  std::vector<std::string> r;
  for (int i = de; i <= ate; ++i) r.push_back(std::to_string(i));
  return r;
}

TEST(AnelFixo, GuardaOsMaisNovosNaOrdemAoDarVoltas) {
  struct Caso {
    std::size_t capacidade;
    int entradas;
    std::size_t pedidos;  // ultimos(n)
    std::vector<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      {3, 0, 10, {}},
      {3, 2, 10, numeros(1, 2)},
      {3, 3, 10, numeros(1, 3)},
      {3, 4, 10, numeros(2, 4)},
      {3, 7, 10, numeros(5, 7)},
      {3, 7, 2, numeros(6, 7)},
      {3, 9, 3, numeros(7, 9)},  // three whole turns: the first slot is the oldest again
      {1, 5, 10, numeros(5, 5)},
      {0, 5, 10, {}},
  };
  for (const auto& c : casos) {
    AnelFixo<std::string> a(c.capacidade);
    for (int i = 1; i <= c.entradas; ++i) a.push(std::to_string(i));
    EXPECT_EQ(a.ultimos(c.pedidos), c.esperado) << c.capacidade << " " << c.entradas;
    EXPECT_EQ(a.tamanho(), std::min<std::size_t>(c.capacidade, static_cast<std::size_t>(c.entradas)));
    for (std::size_t i = 0; i < c.esperado.size() && c.pedidos >= a.tamanho(); ++i) EXPECT_EQ(a[i], c.esperado[i]);
  }
}

TEST(AnelFixo, NovaEntradaOcupaOLugarDaMaisVelhaComOEspacoDela) {
  AnelFixo<std::string> a(2);
  a.push(std::string(200, 'a'));
  a.push(std::string(200, 'b'));
  const char* lugar = a[0].data();  // the oldest, whose slot the next entry takes
  a.push_com([](std::string& s) {
    EXPECT_EQ(s, std::string(200, 'a'));  // the old entry is there to be written over
    s.assign("c");
  });
  EXPECT_EQ(a.ultimos(2), (std::vector<std::string>{std::string(200, 'b'), "c"}));
  EXPECT_EQ(a[1].data(), lugar);  // written where the old text was: no new room
}

TEST(AnelFixo, EscritaQueFalhaTiraSoAquelaEntrada) {
  for (int cheias : {1, 2, 3, 4}) {  // the failing slot at each place of the turn
    AnelFixo<std::string> a(4);
    for (int i = 1; i <= 4 + cheias; ++i) a.push(std::to_string(i));
    EXPECT_THROW(a.push_com([](std::string& s) {
      s = "metade";
      throw std::runtime_error("sem memória");
    }),
                 std::runtime_error);
    // The oldest one was being written over: it is gone, the rest stay oldest first.
    EXPECT_EQ(a.ultimos(10), numeros(cheias + 2, 4 + cheias)) << cheias;
    a.push("novo");
    auto esperado = numeros(cheias + 2, 4 + cheias);
    esperado.push_back("novo");
    EXPECT_EQ(a.ultimos(10), esperado) << cheias;
    a.push("outro");
    esperado.erase(esperado.begin());
    esperado.push_back("outro");
    EXPECT_EQ(a.ultimos(10), esperado) << cheias;
  }
  AnelFixo<std::string> vazio(3);
  EXPECT_THROW(vazio.push_com([](std::string&) { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(vazio.tamanho(), 0u);
}

TEST(Anel, CopiaEUltimosDepoisDeLimpar) {
  Anel<std::string> a(3);
  for (int i = 1; i <= 5; ++i) a.push(std::to_string(i));
  EXPECT_EQ(a.copia(), numeros(3, 5));
  EXPECT_EQ(a.ultimos(1), numeros(5, 5));
  a.limpar();
  EXPECT_EQ(a.tamanho(), 0u);
  a.push_com([](std::string& s) { s = "x"; });
  EXPECT_EQ(a.copia(), std::vector<std::string>{"x"});
  EXPECT_EQ(a.capacidade(), 3u);
}

}  // namespace
