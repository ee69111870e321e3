// The game's logs/latest.log turned into knowledge and diary lines: only the bytes added since the
// last pass are read; each new line updates `MCV` (last lines, stronghold lines, the world opened,
// the player named, joins and the player's deaths) and, when it deserves one, becomes a diary
// entry (errors, warnings, stack traces, a few events), with floods of repeats summarised and the
// game's shutdown chatter left out. A grave line carries what the program was doing then.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "principal/comum/mcv.hpp"

namespace principal {

inline constexpr std::uint64_t MC_MAX_PASSE = 3'000'000;
inline constexpr std::uint64_t MC_MAX_CAUDA = 6'000'000;

struct LeituraMC {
  std::vector<std::string> linhas;  // new whole lines, without their line ends
  bool reabriu = false;             // the log shrank or was replaced: read from its start
  double mtime = 0.0;               // the log's modification time, wall-clock seconds
  std::uint64_t pulados = 0;        // bytes of a line longer than a pass, skipped
};

// Reads the lines added to MCV's `log` since `pos` (moving `pos` and `ino`). A stretch without a
// line feed longer than one pass is skipped (`pulados`), so the position never stays stuck.
// File failures reach the caller. Blocking: a worker thread.
LeituraMC _mc_ler_novas(RegistroMCV& mcv = MCV());

// Where the classifier writes.
struct SaidaLogMC {
  std::function<void(std::string_view tag, std::string_view texto, bool flag, std::size_t limite)> diario;
  std::function<void(std::string_view contador)> contar;  // one more of an EST counter
  std::function<std::string(double ref)> contexto;        // what the program was doing then
};
// The program's own: the diary, EST and the request timeline.
SaidaLogMC saida_log_padrao();

// One pass of new lines, in file order (also an empty one). Loop thread.
void _mc_processar(const std::vector<std::string>& linhas, const SaidaLogMC& saida = saida_log_padrao(),
                   RegistroMCV& mcv = MCV());

// (player, this computer's player) named by the line.
std::optional<std::pair<std::string, bool>> _mc_jogador_linha(std::string_view linha);
// The last player / the last world named in the last 6,000,000 bytes of a log; nothing when none
// or when the file cannot be read.
std::optional<std::pair<std::string, bool>> _mc_jogador_no_log(const std::filesystem::path& log);
std::optional<std::string> _mc_mundo_no_log(const std::filesystem::path& log);
// The game version, loader and mods from the head of a log (at most 12 texts).
std::vector<std::string> _mc_ambiente(const std::filesystem::path& log);

// The whole name `nick` stands in the line as a player name (not inside a longer name).
bool nick_na_linha(std::string_view linha, std::string_view nick);

}  // namespace principal
