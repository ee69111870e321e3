// Which blocks a viewer may ask for in each dimension: a default from the two settings lists, the
// streamer's per-dimension overrides, and the fixed set that is never allowed.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

inline constexpr std::array<std::string_view, 3> DIMS = {"overworld", "nether", "end"};
// Game dimension id and display name of a dimension key (in DIMS order); empty for other keys.
std::string_view DIM_ID(std::string_view dim);
std::string_view DIM_NOME(std::string_view dim);

inline constexpr std::array<std::string_view, 20> NUNCA_BLOCOS = {
    "air", "barrier", "bedrock", "cave_air", "chain_command_block", "command_block",
    "end_gateway", "end_portal", "end_portal_frame", "jigsaw", "light", "moving_piston",
    "nether_portal", "piston_head", "repeating_command_block", "structure_block",
    "structure_void", "test_block", "test_instance_block", "void_air"};
bool nunca_bloco(std::string_view bid);

// Per-dimension verdict in DIMS order: true = a viewer may ask for the block there.
struct VeredictoDims {
  bool overworld = false, nether = false, end = false;
  bool operator==(const VeredictoDims&) const = default;
  nlohmann::ordered_json json() const;
};

// True when `blocos_proibidos` or `padroes_proibidos` forbid the block. The patterns are compiled
// once per change of the list; an invalid one is skipped (one warning per change). A missing list
// is an error raised to the caller.
bool _bloqueado_padrao(const nlohmann::ordered_json& cfg, std::string_view bid);
VeredictoDims bloco_dims(const nlohmann::ordered_json& cfg, std::string_view bid);
bool is_blocked(const nlohmann::ordered_json& cfg, std::string_view bid);
// The same answers for a settings snapshot, read through tables made once per snapshot (the lists'
// names in a hash set, the compiled patterns, the per-dimension overrides): the chat intake and
// every block request ask on the way to the request's first command.
VeredictoDims bloco_dims(const std::shared_ptr<const nlohmann::ordered_json>& cfg, std::string_view bid);
bool is_blocked(const std::shared_ptr<const nlohmann::ordered_json>& cfg, std::string_view bid);

// Allows (true), blocks (false) or returns to the default (nullopt) the block in each dimension
// of `dims`, keeping in `blocos_regras` only what differs from the default. `salvar`, when given,
// is called with the changed record (the caller that changes many blocks passes none and saves
// once). A save failure reaches the caller after the change is made.
void bloco_definir(nlohmann::ordered_json& cfg, std::string_view bid,
                   const std::vector<std::string>& dims, std::optional<bool> valor,
                   const std::function<void(const nlohmann::ordered_json&)>& salvar = {});

// Sends one game command and gives its reply; may throw when the channel fails.
using EnviarComando = std::function<std::optional<std::string>(const std::string&)>;

// Where the streamer's player stands ("overworld", "nether", "end"), or nothing when the game's
// replies do not tell. Blocking: at most four commands, one after the other; callers on the loop
// run it on the worker pool.
std::optional<std::string> jogador_dimensao(const nlohmann::ordered_json& cfg,
                                            const EnviarComando& enviar);

}  // namespace principal
