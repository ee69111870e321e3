// The program's one search for Streamer.bot and TikFinity on this PC (`PROGS_PC`): made at start-up
// with its memory file in the data folder and kept for the whole run; none when it could not be made.
#pragma once
#include <filesystem>

#include "programa/pc/programas_pc.hpp"

namespace principal {

programa::programas_pc::Busca* PROGS_PC();

// Makes it once and points its memory at `memoria`, before any search can start; `busca` replaces
// the search of this computer (a test's machine). A failure leaves none, and the program goes on
// without it.
void criar_progs_pc(const std::filesystem::path& memoria, programa::programas_pc::FuncaoBusca busca = {});

}  // namespace principal
