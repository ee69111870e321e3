// The counters summary of the run and the closing lines of the diary.
#pragma once
#include <string>
#include <vector>

namespace principal {

// The four counter lines and, in the final summary, the failure list; written to the diary under
// "RESUMO" when `emitir` is true.
std::vector<std::string> diario_resumo(bool final = false, bool emitir = true);

// Closes the run in the diary; the summary and "FIM" line happen once per process. Never fails.
void diario_final();

// The closing flag back to false (tests only).
void reiniciar_diario_final();

}  // namespace principal
