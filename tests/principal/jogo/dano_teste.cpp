// Which lines damage the player, and the shared damage turns on a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/nucleo/apoio_laco.hpp"
#include "nucleo/numeros.hpp"
#include "principal/jogo/dano.hpp"

namespace {

using principal::_da_dano_no_jogador;

// What @s means depends on the execute before it: as @p it is the player, as @e[tag=lobo] it is
// not. The word is matched whole and in any case, so a bare "damage" counts but damage_type and
// damaged do not.
TEST(Dano, LinhasQueFeremOJogador) {
  struct Caso {
    std::vector<std::string> linhas;
    bool fere;
  };
  const Caso casos[] = {
      {{"damage @p 4"}, true},
      {{"say oi", "DAMAGE @p 2 minecraft:generic"}, true},
      {{"give @p diamond", "damage"}, true},
      {{"execute as @e[tag=lobo] run damage @s 5"}, false},
      {{"execute as @p run damage @s 5"}, true},
      {{"damage_type test", "say damaged"}, false},
      {{"kill @e[type=zombie]", "say damage_x"}, false},
      {{}, false},
  };
  for (const auto& c : casos) {
    // back() on an empty vector is undefined, so the empty case needs its own label.
    SCOPED_TRACE(c.linhas.empty() ? std::string("(vazia)") : c.linhas.back());
    EXPECT_EQ(_da_dano_no_jogador(c.linhas), c.fere);
  }
}

struct Vezes {
  teste::LacoManual l;
  principal::VezDano vez;
  std::vector<std::pair<std::string, double>> liberados;

  nucleo::awaitable<void> pedir(std::string nome) {
    co_await principal::_esperar_vez_do_dano(vez);
    // The manual clock starts at 1000, so after avancar(100.0) a turn granted at once is noted as
    // 100.0.
    liberados.emplace_back(nome, l.relogio->monotonico() - 1000.0);
  }
  // Names and times (within two steps of the clock) of the turns granted.
  void conferir(const std::vector<std::pair<std::string, double>>& esperado) {
    // Stops here on a wrong count, since the loop indexes liberados by the expected size.
    ASSERT_EQ(liberados.size(), esperado.size());
    for (std::size_t i = 0; i < esperado.size(); ++i) {
      EXPECT_EQ(liberados[i].first, esperado[i].first);
      EXPECT_NEAR(liberados[i].second, esperado[i].second, 0.025) << esperado[i].first;
    }
  }
};

// Turns are 0.55 s apart, counted from the previous grant and not from the request.
TEST(Dano, TresAoMesmoTempoSaemEspacadosNaOrdem) {
  Vezes v;
  v.l.relogio->avancar(100.0);  // long after any earlier damage
  v.l.iniciar([&] { return v.pedir("a"); });
  v.l.iniciar([&] { return v.pedir("b"); });
  v.l.iniciar([&] { return v.pedir("c"); });
  v.l.avancar(2.0, 0.01);
  v.conferir({{"a", 100.0}, {"b", 100.55}, {"c", 101.10}});
}

TEST(Dano, EsperaSoORestoDoIntervalo) {
  Vezes v;
  v.l.relogio->avancar(10.0);
  v.l.iniciar([&] { return v.pedir("a"); });
  v.l.avancar(0.2, 0.01);
  v.l.iniciar([&] { return v.pedir("b"); });  // 0.2 s after the last turn: waits 0.35 s
  v.l.avancar(0.3, 0.01);
  // The clock is at 10.5, just short of the 10.55 at which b is due.
  EXPECT_EQ(v.liberados.size(), 1u);
  v.l.avancar(0.1, 0.01);
  v.l.avancar(2.0, 0.01);
  v.l.iniciar([&] { return v.pedir("c"); });  // 2 s after the last turn: no wait
  // The clock has not moved since c asked, so c must have been granted inside iniciar, at 10 + 0.2
  // + 0.3 + 0.1 + 2.0 = 12.6.
  v.conferir({{"a", 10.0}, {"b", 10.55}, {"c", 12.6}});
}

// c gets 10.55, the time b would have had, and not 11.10: a cancelled wait uses up no interval.
TEST(Dano, CancelarNaEsperaNaoPrendeAVez) {
  Vezes v;
  v.l.relogio->avancar(10.0);
  v.l.iniciar([&] { return v.pedir("a"); });
  auto b = v.l.iniciar([&] { return v.pedir("b"); });
  v.l.iniciar([&] { return v.pedir("c"); });
  b.cancelar();
  v.l.avancar(2.0, 0.01);
  v.conferir({{"a", 10.0}, {"c", 10.55}});
  EXPECT_FALSE(v.vez._trava_dano.travada());
}

}  // namespace
