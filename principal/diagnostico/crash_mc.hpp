// A game crash turned into one diary entry a streamer can forward whole: the crash report (or
// the JVM's fatal-error file) read into its moment, description, blocks and lines, and the entry
// with the block request most likely to blame, counted, queued as an error report and listed in
// the problems file.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/gancho.hpp"

namespace principal {

struct Dicionario;

// Most of a crash file that is read, from its start.
inline constexpr std::size_t MAX_CRASH_LIDO = 400'000;

struct ResumoCrash {
  std::string desc;                  // may be empty
  std::vector<std::string> blocos;   // known block ids the report names, at most 25
  std::vector<std::string> foco;     // ids named shortly after "Block", at most 10
  std::vector<std::string> linhas;   // every line read
  std::string path;                  // as the caller gave it
  // For a crash of an earlier run: the request lines of that run's diary before the crash.
  std::optional<std::vector<std::string>> prev_pedidos;
};

struct LeituraCrash {
  std::optional<ResumoCrash> info;  // none when the file could not be read
  double quando = 0.0;              // the crash moment, wall-clock seconds
  std::string falha;                // empty after a good reading
};

// A file's modification time, wall-clock seconds; throws std::filesystem::filesystem_error.
double _mc_mtime(const std::filesystem::path& arquivo);

// The crash moment the report's "Time:" line gives, as local time; `mt` when it gives none.
double _mc_data_crash(std::string_view txt, double mt);

// Reads one crash file (blocking). `nomes`: the run's block vocabulary (none: no block is known).
LeituraCrash _mc_resumo_crash(std::shared_ptr<const Dicionario> nomes, const std::string& path, bool anterior = false);

// The error-report queue's crash report (desc, the report's lines, a crash of an earlier run):
// true when it was queued.
inline nucleo::Gancho<bool(const std::string& desc, const std::vector<std::string>& linhas, bool anterior)>
    relatos_crash_minecraft{"relatos_crash_minecraft", "relatos", false};

// Registers one crash (loop thread): the "CRASH-MC" / "CRASH-ANTERIOR" entry with its suspect,
// the counter, the error report and the problems file.
void _mc_registrar_crash(const ResumoCrash& info, double quando, bool anterior = false);

}  // namespace principal
