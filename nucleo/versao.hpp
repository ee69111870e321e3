#pragma once
#include <string>
#include <string_view>

namespace nucleo {
// The program's version, as the diary, the self-test and the update service see it.
inline constexpr std::string_view VERSAO_PROGRAMA = "1.50.2";

// The running program's version: VERSAO_PROGRAMA, unless a test executable named another before
// the program started (tests/relogio: the same program playing a newer version, so that the
// update's tests can install, undo and roll back the real program).
std::string_view versao_programa();
void usar_versao_programa(std::string versao);
}  // namespace nucleo
