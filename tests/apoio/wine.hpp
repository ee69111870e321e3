// Whether the tests run under Wine, for the few checks of things Wine does not do as Windows does
// (each skip says which).
#pragma once

namespace apoio {

bool sob_wine();

// The limits of Wine that tests meet, as their skip messages name them.
inline constexpr const char* WINE_SEM_LINKS = "o Wine não cria links simbólicos (CreateSymbolicLinkW não existe nele)";
inline constexpr const char* WINE_SEM_FERRAMENTAS =
    "no Wine, um programa do Windows não roda o python3, o node nem o openssl desta máquina "
    "(são programas do Linux, que o cmd do Wine não acha)";

}  // namespace apoio
