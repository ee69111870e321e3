// Protected zones: squares of the world (centre and radius, in every dimension and at every height)
// where no viewer request and no guarded command may change blocks. Read from `zonas_protegidas`.
#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace principal {

using json = nlohmann::ordered_json;

// How far a floor swap reaches around the player: the refusal starts this far before the edge.
inline constexpr long long MARGEM_PROTECAO = 16;

struct Zona {
  std::string nome;
  long long x = 0, z = 0;
  long long raio = 1;
  bool operator==(const Zona&) const = default;
};

struct Quadrado {
  long long x1, z1, x2, z2;
  bool operator==(const Quadrado&) const = default;
};

// How far a command reaches from the player on each side, in whole blocks: the in-game zone clause
// grows the zone's box by it, so the game refuses the command while it would touch the zone.
struct Alcance {
  long long menos_x = 0, mais_x = 0, menos_z = 0, mais_z = 0;
  bool operator==(const Alcance&) const = default;
};

// The well-formed entries, in order. A malformed entry is skipped with one console warning per
// distinct entry for the whole run (the list is read for every command built).
std::vector<Zona> valid_zones(const json& cfg);
Quadrado zone_box(const Zona& z);
std::string zone_selector(const Zona& z, const Alcance& alcance = {});
// The first zone whose square holds (x, z) of `pos`, both ends inclusive; the height is ignored.
std::optional<Zona> zone_hit(const json& cfg, const std::optional<std::array<double, 3>>& pos);

}  // namespace principal
