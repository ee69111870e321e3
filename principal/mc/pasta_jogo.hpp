// Which Minecraft Java folder is in use: among the folders the settings name, the standard one and
// every instance of the other launchers, the one whose logs/latest.log changed last.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

// The candidates in order: `pasta_logs_minecraft` (trimmed, quotes removed), `pasta_minecraft` as
// stored, the standard folder, then every existing launcher instance folder.
std::vector<std::string> mc_candidatos(const nlohmann::ordered_json& cfg);

struct PastaMC {
  std::filesystem::path raiz;  // the game folder (holding logs, mods, saves)
  std::filesystem::path log;   // its latest.log
  bool achou() const { return !log.empty(); }
};
// The candidate whose log is newest (on equal times the earlier one); both empty when none has
// one. Never fails; blocks on the file system.
PastaMC mc_achar(const nlohmann::ordered_json& cfg);

// The saves folder of the game in use: `pasta_saves` when set (blanks and surrounding double
// quotes removed, a leading "~" read as the home folder), else `saves` inside `raiz_conhecida`
// (the game folder the game watch follows), else, when `procurar`, inside the folder mc_achar
// finds; none when there is none. Blocks on the file system only to search.
std::optional<std::filesystem::path> pasta_saves(const nlohmann::ordered_json& cfg,
                                                 const std::optional<std::filesystem::path>& raiz_conhecida,
                                                 bool procurar = true);

}  // namespace principal
