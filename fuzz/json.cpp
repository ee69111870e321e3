// JSON from outside (settings files, panel bodies, peers): reading never crashes, whatever reads
// back writes out in every style, the file style reads back to the same value, and the direct
// reader gives exactly the library's value wherever it takes a text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "apoio/json_igual.hpp"
#include "nucleo/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), n);
    if (const auto direto = nucleo::detalhe::ler_json_direto(texto)) {
        nucleo::json biblioteca;
        try {
            biblioteca = nucleo::detalhe::ler_json_biblioteca(texto);
        } catch (const nucleo::ErroJson&) {
            __builtin_trap();  // taken directly, refused by the library
        }
        if (!apoio::diferenca_json(*direto, biblioteca).empty()) __builtin_trap();
    }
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
