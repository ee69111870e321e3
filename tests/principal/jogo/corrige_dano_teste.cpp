/*
 * Runs a table of command lines through corrige_dano, which adds limit=1 to an @a or @e target of
 * a damage command when an amount follows, and compares the whole returned text. Rows that must be
 * rewritten and rows that must come back untouched share one loop.
 */
#include <gtest/gtest.h>

#include "principal/jogo/corrige_dano.hpp"

namespace {

// A bracket inside quotes or braces does not close the selector: in @e[name='a]b'] the limit goes
// before the second closing bracket. Keys are matched by case, so LIMIT=2 does not count and gains
// limit=1, whereas "limit = 2" with spaces does count.
TEST(CorrigeDano, Tabela) {
  struct Caso {
    const char* entrada;
    const char* saida;  // nullptr: unchanged
  } casos[] = {
      {"damage @e 4", "damage @e[limit=1] 4"},
      {"damage @a 2 minecraft:magic", "damage @a[limit=1] 2 minecraft:magic"},
      {"damage @a[distance=..10] 2 minecraft:magic",
       "damage @a[distance=..10,limit=1] 2 minecraft:magic"},
      {"execute at @p run damage @e[type=minecraft:zombie,sort=nearest] 6",
       "execute at @p run damage @e[type=minecraft:zombie,sort=nearest,limit=1] 6"},
      {"damage @e[limit=3,type=minecraft:pig] 1", nullptr},
      {"damage @e[type=minecraft:pig, limit = 2] 1", nullptr},
      {"damage @e[] 1", "damage @e[limit=1] 1"},
      {"damage @e[ ] 1", "damage @e[limit=1] 1"},
      {"damage @e[name='a]b'] 1", "damage @e[name='a]b',limit=1] 1"},
      {"damage @e[nbt={Tags:['x']}] 2", "damage @e[nbt={Tags:['x']},limit=1] 2"},
      {"damage @e[name='damage @a x'] 1", "damage @e[name='damage @a x',limit=1] 1"},
      {"damage @e[name=\"q\\\"]\"] 1", "damage @e[name=\"q\\\"]\",limit=1] 1"},
      {"damage @e[type=minecraft:pig 1", nullptr},
      {"damage @p 3", nullptr},
      {"damage @s 3", nullptr},
      {"damage @e", nullptr},
      {"Damage @e 1", nullptr},
      {"xdamage @e 1", nullptr},
      {"execute as @a run damage @s 1 minecraft:generic by @e", nullptr},
      {"damage @e[tag=a,LIMIT=2] 1", "damage @e[tag=a,LIMIT=2,limit=1] 1"},
      {"damage  @e\t4", "damage  @e[limit=1]\t4"},
      {"damage\t@a 1", "damage\t@a[limit=1] 1"},
      {"damage @e 1; damage @a[tag=x] 2", "damage @e[limit=1] 1; damage @a[tag=x,limit=1] 2"},
      {"", nullptr},
  };
  for (const auto& c : casos)
    EXPECT_EQ(principal::corrige_dano(c.entrada), c.saida ? c.saida : c.entrada) << c.entrada;
}

}  // namespace
