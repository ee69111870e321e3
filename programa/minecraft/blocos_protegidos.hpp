// The blocks that nothing the program sends may replace, and the two lists the protection pack
// and its rewriting build on. Ids without namespace, lower case. One table for the whole program:
// the pack's tags, the fill filters, the chunk swap order and the floor records all read it here.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace programa::minecraft {

// Never replaced by any fill or setblock of the program.
inline constexpr std::array<std::string_view, 4> PROTEGIDOS = {"bedrock", "end_portal_frame", "end_portal",
                                                               "end_gateway"};
// The End portal blocks: never replaced, not even by a fill of air.
inline constexpr std::array<std::string_view, 3> PORTAL = {"end_portal_frame", "end_portal", "end_gateway"};
// The air blocks.
inline constexpr std::array<std::string_view, 3> AR = {"air", "cave_air", "void_air"};

// Whether `s` is one of a fixed list's names.
template <std::size_t N>
constexpr bool na_lista(const std::array<std::string_view, N>& lista, std::string_view s) {
  return std::find(lista.begin(), lista.end(), s) != lista.end();
}

inline bool protegido(std::string_view id) { return na_lista(PROTEGIDOS, id); }

}  // namespace programa::minecraft
