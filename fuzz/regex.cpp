// Patterns typed by users: compiling never crashes (an invalid one is only a value), and a valid
// one searches, substitutes and splits any text safely.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/regex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view entrada(reinterpret_cast<const char*>(dados), n);
    // First line: the pattern; the rest: the text.
    const auto quebra = entrada.find('\n');
    const auto padrao = entrada.substr(0, quebra);
    const auto texto = quebra == std::string_view::npos ? std::string_view() : entrada.substr(quebra + 1);
    const nucleo::Regex re(padrao, n % 2 ? nucleo::Regex::IGNORAR_CAIXA : nucleo::Regex::NENHUMA);
    if (!re.valido()) return 0;
    try {
        (void)re.findall_grupos(texto);
        (void)re.sub(texto, "<\\g<0>>");
        (void)re.split(texto);
        (void)re.fullmatch(texto);
    } catch (const nucleo::ErroRegex&) {
        // Match limits (a pattern that backtracks too much) end as an error, not a crash.
    }
    return 0;
}
