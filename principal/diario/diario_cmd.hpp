// Game-command lines in the diary: counted, kept among the recent and the slowest commands, and
// written when they belong to an event, failed or were slow.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace principal {

// Seconds past which a game command is slow (`lento_comando_segundos`, 1.0 when absent or unreadable).
double limite_lento(const nlohmann::ordered_json& cfg);

void _diario_cmd(const nlohmann::ordered_json& cfg, std::string_view cmd, double dt,
                 std::string_view out, const std::optional<std::string>& err, bool falhou,
                 bool semmud);
// The same for a settings snapshot: what the line reads of the settings (the guard text, the slow
// threshold) is worked out once per snapshot and blocked-dimension list, not at every command.
void _diario_cmd(const std::shared_ptr<const nlohmann::ordered_json>& cfg, std::string_view cmd,
                 double dt, std::string_view out, const std::optional<std::string>& err,
                 bool falhou, bool semmud);

}  // namespace principal
