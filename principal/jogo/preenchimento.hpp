// The fill commands that rebuild the ground of the player's chunk with a requested block: slices
// at the chunk marker (or around the player), the deep fills down to the Overworld's bedrock and
// the whole-chunk fills. Pure text work: nothing is sent and no game state is read; every command
// starts with the guard, and the game decides the rest (markers, scores, `execute` conditions).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace principal {

using json = nlohmann::ordered_json;

inline constexpr long long Y_MAX_JOGADOR = 330;

struct AlturaMundo {
  const char* dimensao;
  long long fundo, topo;
};
inline constexpr std::array<AlturaMundo, 3> ALTURA_MUNDO = {{
    {"minecraft:overworld", -64, 319},
    {"minecraft:the_nether", 0, 255},
    {"minecraft:the_end", 0, 255},
}};

// Deep fills: the Overworld from just above its bedrock up to `below` + 1 under the marker, in
// bands the game runs only for the height recorded in the marker's `tfy` score.
std::vector<std::string> build_deep_fill_commands(const json& cfg, std::string_view block,
                                                  const std::vector<std::string>& tails,
                                                  const std::optional<std::string>& marker,
                                                  std::string_view guard, long long below);
// Whole chunk: every dimension from bottom to top in bands; only the marker's dimension acts.
std::vector<std::string> build_whole_chunk_commands(std::string_view block,
                                                    const std::vector<std::string>& tails,
                                                    const std::optional<std::string>& marker,
                                                    std::string_view guard);
// True when the protection pack's tag "#qzv:relevo" holds exactly the current relief filters.
bool _relevo_numa_etiqueta(const json& cfg);

// A request's fills as written, each command one layer text followed by one filter: the layers
// and filters are written once, and each command is put together only when it is sent, so a
// request's first fill leaves without waiting for the whole list to be written.
struct PlanoFills {
  std::vector<std::string> camadas;  // everything before a command's filter
  std::shared_ptr<const std::vector<std::string>> caudas;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ordem;  // (layer, filter) of each command

  std::size_t size() const { return ordem.size(); }
  bool empty() const { return ordem.empty(); }
  std::string comando(std::size_t i) const;
  std::vector<std::string> comandos() const;
};

// All fill commands of one block request (see the file's comment).
std::vector<std::string> build_fill_commands(const json& cfg, std::string_view bid,
                                             const std::vector<std::string>& extras = {},
                                             bool centro = false,
                                             const std::optional<std::string>& marker = std::nullopt,
                                             bool proteger_lava = false);
// The same for a settings snapshot, its guard the one the snapshot's notice groups were sent with.
std::vector<std::string> build_fill_commands(const std::shared_ptr<const json>& cfg, std::string_view bid,
                                             const std::vector<std::string>& extras = {},
                                             bool centro = false,
                                             const std::optional<std::string>& marker = std::nullopt,
                                             bool proteger_lava = false);
// The same commands as a plan, for a settings snapshot.
PlanoFills plano_fills(const std::shared_ptr<const json>& cfg, std::string_view bid,
                       const std::vector<std::string>& extras = {}, bool centro = false,
                       const std::optional<std::string>& marker = std::nullopt, bool proteger_lava = false);

}  // namespace principal
