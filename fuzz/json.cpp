// JSON from outside (settings files, panel bodies, peers): reading never crashes, and whatever
// reads back writes out in every style, and the file style reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), n);
    nucleo::json v;
    try {
        v = nucleo::ler_json(texto);
    } catch (const nucleo::ErroJson&) {
        return 0;
    }
    for (const auto* estilo : {&nucleo::ESTILO_ARQUIVO, &nucleo::ESTILO_MENSAGEM, &nucleo::ESTILO_COMPACTO})
        (void)nucleo::dumps(v, *estilo);
    (void)nucleo::repr_python(v);
    const auto de_novo = nucleo::ler_json(nucleo::dumps(v, nucleo::ESTILO_ARQUIVO));
    if (nucleo::dumps(de_novo) != nucleo::dumps(v)) __builtin_trap();
    return 0;
}
