// How the diary describes a failure being handled (used inside catch handlers only).
#pragma once
#include <cstddef>
#include <string>

namespace principal {

// The failure's report: the chain of calls of the handler (outermost first; `pular` of the
// innermost callers left out besides this function), then its type and message.
std::string relato_da_falha(std::size_t pular = 0);
// The failure as "Tipo('mensagem')"; "None" when none is being handled.
std::string representacao_da_falha();

}  // namespace principal
