// The live report `relatorio-da-live.md`: the run summed up for whoever looks into a problem after
// the live (the facts of the run, the diary's counters, the problems grouped by kind, the slowest
// game commands, the game's crashes, the timeline and the diary's last lines). Rebuilt whole and
// replaced in one step each time.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace principal {

// The run's settings, or nothing before the run state exists.
using CfgDoRelatorio = std::function<std::shared_ptr<const nlohmann::ordered_json>()>;
void definir_cfg_do_relatorio(CfgDoRelatorio cfg);

// The report's text as it would be written now.
std::string texto_do_relatorio(bool final);

// Builds and replaces the file (blocking). Never lets a failure out: the old file then stays.
// Two calls never overlap.
void escrever_relatorio(bool final = false);

}  // namespace principal
