// JSON from outside (settings files, panel bodies, peers): reading never crashes, whatever reads
// back writes out in every style, the file style reads back to the same value, and the direct
// reader gives exactly the library's value wherever it takes a text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "nucleo/json.hpp"

namespace {

bool mesmo(const nucleo::json& a, const nucleo::json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !mesmo(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!mesmo(a[k], b[k])) return false;
        return true;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), n);
    if (const auto direto = nucleo::detalhe::ler_json_direto(texto)) {
        nucleo::json biblioteca;
        try {
            biblioteca = nucleo::detalhe::ler_json_biblioteca(texto);
        } catch (const nucleo::ErroJson&) {
            __builtin_trap();  // taken directly, refused by the library
        }
        if (!mesmo(*direto, biblioteca)) __builtin_trap();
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
