// Every Minecraft Java 1.20.1 item id by its stack size, from the game's item data (a generated
// table, see dados/geradores/registro_mc.py). Each list is sorted, so a binary search finds an id.
#pragma once
#include <array>
#include <string_view>

namespace programa::drops_logica {

extern const std::array<std::string_view, 177> PILHA_1_MC;
extern const std::array<std::string_view, 45> PILHA_16_MC;
extern const std::array<std::string_view, 1033> PILHA_64_MC;

}  // namespace programa::drops_logica
