// Text rules over arbitrary bytes (chat, files): never crash, always give valid UTF-8, and keep
// their promises (cuts never longer than asked, nfkd-based keys stable).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/numeros.hpp"
#include "nucleo/semelhanca.hpp"
#include "nucleo/texto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view s(reinterpret_cast<const char*>(dados), n);
    auto exigir = [](bool ok) {
        if (!ok) __builtin_trap();
    };
    for (const auto& r : {nucleo::minusculas(s), nucleo::maiusculas(s), nucleo::strip(s), nucleo::sem_acentos(s),
                          nucleo::espacos_simples(s), nucleo::controles_em_espaco(s), nucleo::utf8_substituir(s)})
        exigir(nucleo::utf8_valido(r));
    exigir(nucleo::tamanho(nucleo::cortar(s, 7)) <= 7);
    for (const auto& p : nucleo::split(s)) exigir(!p.empty());
    (void)nucleo::splitlines(s, true);
    (void)nucleo::imprimivel(s);
    (void)nucleo::ler_inteiro(s);
    if (const auto r = nucleo::ler_real(s)) (void)nucleo::repr_real(*r);
    const auto meio = s.substr(0, n / 2);
    (void)nucleo::get_close_matches(meio, {std::string(s.substr(n / 2)), "diamante", "pedra"}, 2, 0.0);
    return 0;
}
