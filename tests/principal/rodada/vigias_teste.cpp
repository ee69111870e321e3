// The keepers' pure pieces: the spawn kit's commands, the scoreboard reply reader and the dog
// selector.
#include <gtest/gtest.h>

#include "principal/rodada/vigias.hpp"

namespace {

using json = nlohmann::ordered_json;

TEST(Kit, PadraoEEncantamento) {
  auto cmds = principal::build_kit_commands(json{{"jogador", "Ze"}});
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0],
            "execute if entity @a[name=Ze,nbt={DeathTime:0s}] unless entity "
            "@a[name=Ze,nbt={Inventory:[{Slot:103b}]}] run item replace entity Ze armor.head with "
            "minecraft:leather_helmet{Enchantments:[{id:\"minecraft:protection\",lvl:2s}]}");
  EXPECT_NE(cmds[3].find("Slot:100b}]}] run item replace entity Ze armor.feet with minecraft:leather_boots{"),
            std::string::npos);
  EXPECT_EQ(cmds[4],
            "execute if entity @a[name=Ze,nbt={DeathTime:0s}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:stone_pickaxe\"}]}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:iron_pickaxe\"}]}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:diamond_pickaxe\"}]}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:netherite_pickaxe\"}]}] "
            "run give Ze minecraft:stone_pickaxe");
  struct Caso {
    json protecao;
    std::string fim;
  };
  const std::vector<Caso> casos = {
      {0, "minecraft:leather_helmet"}, {15, "lvl:10s}]}"}, {-3, "minecraft:leather_helmet"},
      {2.9, "lvl:2s}]}"}, {"abc", "lvl:2s}]}"}, {"4", "lvl:4s}]}"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.protecao.dump());
    auto v = principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_protecao", c.protecao}});
    EXPECT_TRUE(v[0].size() >= c.fim.size() && v[0].compare(v[0].size() - c.fim.size(), c.fim.size(), c.fim) == 0)
        << v[0];
  }
}

TEST(Kit, Picareta) {
  auto ferro = principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", "MineCraft:Iron_Pickaxe"}});
  // Letter case first, then the prefix: "MineCraft:" lowers to the prefix and goes.
  ASSERT_EQ(ferro.size(), 5u);
  EXPECT_EQ(ferro[4],
            "execute if entity @a[name=Ze,nbt={DeathTime:0s}] "
            "unless entity @a[name=Ze,nbt={Inventory:[{id:\"minecraft:iron_pickaxe\"}]}] "
            "run give Ze minecraft:iron_pickaxe");
  EXPECT_EQ(principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", ""}}).size(), 4u);
  EXPECT_EQ(principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", false}}).size(), 4u);
  auto sujo = principal::build_kit_commands(json{{"jogador", "Ze"}, {"kit_picareta", "gold pick;axe"}});
  EXPECT_NE(sujo[4].find("run give Ze minecraft:goldpickaxe"), std::string::npos);
}

TEST(LerNumero, PrimeiroNumeroQueNaoEhNomeNemStatus) {
  struct Caso {
    std::optional<std::string> out;
    std::optional<long long> n;
  };
  const std::vector<Caso> casos = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"OK", std::nullopt},
      {"HTTP 500 erro: 12", 12},
      {"Jogador77 has 3 [tfmortes]", 3},
      {"Jogador77 has -2 [x]", -2},
      {"Can't get value of tfmortes for Jogador77; none is set", std::nullopt},
      {"[12] 5", 5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.out.value_or("(nada)"));
    EXPECT_EQ(principal::_ler_numero(c.out, "Jogador77", "tfmortes"), c.n);
  }
}

TEST(Caes, Seletor) {
  struct Caso {
    json tag;  // null: missing
    std::string sel;
  };
  const std::vector<Caso> casos = {
      {nullptr, "@e[type=minecraft:wolf,tag=tf_cao]"},
      {"", "@e[type=minecraft:wolf,tag=tf_cao]"},
      {false, "@e[type=minecraft:wolf,tag=tf_cao]"},
      {"çã ]", "@e[type=minecraft:wolf,tag=tf_cao]"},
      {"meu cão.1+x", "@e[type=minecraft:wolf,tag=meuco.1+x]"},
  };
  for (const auto& c : casos) {
    json cfg = json::object();
    if (!c.tag.is_null()) cfg["caes_tag"] = c.tag;
    EXPECT_EQ(principal::_caes_sel(cfg), c.sel) << c.tag.dump();
  }
}

}  // namespace
