// The crash watch: finds the game's crash reports and JVM fatal-error files, tells the new ones
// from those already seen this run, and registers each new one (at most the three newest of a
// look). For a crash from before this run, the previous run's diary gives the requests of the
// minutes before it.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nucleo/tarefas.hpp"
#include "principal/diagnostico/crash_mc.hpp"
#include "principal/diario/diario_arquivo.hpp"

namespace principal {

// The crash files of the game folder: crash-reports/*.txt, then hs_err_pid*.log, as the folder
// lists them; only entries that are regular files themselves (never a link). Empty for no folder.
// Blocking.
std::vector<std::string> _mc_listar_crash(const std::optional<std::filesystem::path>& raiz);
// The same, or nothing when neither folder changed since the last listing of this game folder (a
// folder of thousands of old reports is not read again at every look). Blocking.
std::optional<std::vector<std::string>> _mc_listar_crash_se_mudou(const std::optional<std::filesystem::path>& raiz);

// The request and action lines of the previous run's diary from `antes` seconds before `quando`
// to 3 s after it: the last 8, in file order. Blocking; never fails.
std::vector<std::string> _prev_pedidos(double quando, double antes = 240.0, const Anterior& prev = PREV());

// The crash files the previous run's diary says it reported (their file names). Blocking; never
// fails.
std::set<std::string> _crashes_relatados(const Anterior& prev = PREV());

// One look (loop thread). `anterior`: crashes of an earlier run, modified at or after `desde`;
// older files become known and are never reported. The crash files already seen are kept apart
// from the game-watch record (which is copied every second), and only those the last listing
// still holds: a folder of thousands of old reports costs one set, never a copy.
std::size_t _crashes_vistos();
void _crashes_esquecer();  // tests
nucleo::awaitable<void> _mc_ver_crashes(std::shared_ptr<const Dicionario> nomes, bool anterior = false,
                                        double desde = 0.0);

}  // namespace principal
