// The guard put in front of world-changing commands: the start of an `execute` command, ending in
// "run ", that lets the rest run only where the protection rules allow (End, blocked dimensions of
// the request now running, the player present, the stronghold bar distance, protected zones). The
// game decides when the command runs, so the rule holds without reading the player's position.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "principal/jogo/zonas.hpp"

namespace principal {

using json = nlohmann::ordered_json;

// Game id of a dimension key ("overworld", "nether", "end"); throws for any other key.
// (Stands in for the block rules' dimension table until that is on main.)
const std::string& dim_id(std::string_view chave);

// The guard for the blocked dimensions of the block request now running (empty elsewhere).
std::string guard_prefix(const json& cfg);
// The same for an explicit list of blocked dimensions.
std::string guard_prefix(const json& cfg, const std::vector<std::string>& dims_bloq);
// guard_prefix for a settings snapshot, kept on this thread while the snapshot and the blocked
// dimensions of the task stay the same: a block request asks for each group of its notice.
std::string guard_prefix(const std::shared_ptr<const json>& cfg);
// The guard of a command that reaches `alcance` from the player: its zone clauses cover every
// place from which the command would touch a zone (the blocked dimensions of the request now
// running, as above).
std::string guard_prefix_alcance(const json& cfg, const Alcance& alcance);
std::string guarded(const json& cfg, std::string_view command);

// The stronghold bar distance: max(16, `raio_stronghold`) + 16; 144 for a value that is no number.
long long sh_raio_vivo(const json& cfg);

// The two commands that make the game measure the stronghold distance into `#tfsh tfsh`.
std::vector<std::string> sh_comandos_atualizar(const json& cfg);

// Has the game measure the stronghold distance again, at most once per 1.2 s (wall clock) and one
// refresh at a time; runs on the loop, the commands on the worker pool. A game that does not
// answer ends it quietly and the next call tries again.
boost::asio::awaitable<void> sh_vivo_atualizar(std::shared_ptr<const json> cfg);
boost::asio::awaitable<void> sh_vivo_atualizar(const json& cfg);
// Forgets the last refresh, so that the next call measures again at once.
void sh_vivo_esquecer();

}  // namespace principal
