// The part of the world a command line changes: the horizontal box that a fill, setblock, clone,
// place or an explosive summon touches, so that the zone guard looks at the blocks the command
// changes and not only at where the player stands.
//
//   area_da_linha("execute as Steve at @s run fill ~-40 ~ ~-40 ~40 ~ ~40 stone", pos)
//     -> muda, caixa {x-40, z-40, x+40, z+40}
#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "principal/jogo/zonas.hpp"

namespace principal {

struct Caixa {
  double x1, z1, x2, z2;  // x1 <= x2, z1 <= z2, both ends inclusive
};

struct AreaLinha {
  bool muda = false;           // the line changes blocks
  std::optional<Caixa> caixa;  // the box it touches, when it can be told
};

// `pos`: the player's position, where the relative coordinates of the line start (the lines of the
// program and of the actions file run at the player). Without it only absolute coordinates give a
// box. Local coordinates ("^") count with their whole length in every direction.
AreaLinha area_da_linha(std::string_view linha, const std::optional<std::array<double, 3>>& pos);

// The first zone (with its margin) the line's box touches.
std::optional<Zona> zona_da_linha(const json& cfg, std::string_view linha,
                                  const std::optional<std::array<double, 3>>& pos);

// How far the line reaches from the player on each side, when all its coordinates are relative.
Alcance alcance_da_linha(std::string_view linha);

}  // namespace principal

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace principal {

// The zone guard of the chat modes' lines: with zones set, the player's position is read once;
// a line that changes blocks inside a zone (or while the player stands in one) refuses the whole
// request (`zona`), and every line that changes blocks gets the guard prefix that reaches as far
// as the line does. Lines that change no blocks come back as they were.
struct LinhasGuardadas {
  std::optional<Zona> zona;
  std::vector<std::string> linhas;
};
boost::asio::awaitable<LinhasGuardadas> guardar_linhas(std::shared_ptr<const json> cfg, std::vector<std::string> linhas);

}  // namespace principal
