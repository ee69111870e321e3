// The diary: the one entry point through which the main program records what happened.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace principal {

// One diary entry. `flag` marks a problem ("!!"); `contar` (default: same as `flag`) counts it as a
// failure of the run; `limite` cuts the indented text; `problema` false keeps a marked entry out of
// the problems file.
void diario(std::string_view tag, std::string_view msg, bool flag = false,
            std::optional<bool> contar = std::nullopt, std::size_t limite = 4000,
            bool problema = true);

// Inside a catch handler: a counted problem entry with the failure being handled.
void diario_excecao(std::string_view onde);

// A console line that also reaches the diary.
void log(std::string_view texto);

}  // namespace principal
