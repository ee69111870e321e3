// Full Unicode case folding (part of the text rules of nucleo/texto, in a header of its own so
// the few that compare folded texts do not rebuild everything that reads text).
//
//   nucleo::dobrar_caixa("Straße") == nucleo::dobrar_caixa("STRASSE")   // "strasse"
#pragma once
#include <string>
#include <string_view>

namespace nucleo {

// Full Unicode case folding, for comparing texts without regard to case (ß -> ss, Σ/ς -> σ).
std::string dobrar_caixa(std::string_view texto);

}  // namespace nucleo
