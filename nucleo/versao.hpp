#pragma once
#include <string_view>

namespace nucleo {
// The program's version, as the diary, the self-test and the update service see it.
inline constexpr std::string_view VERSAO_PROGRAMA = "1.50.2";
}  // namespace nucleo
