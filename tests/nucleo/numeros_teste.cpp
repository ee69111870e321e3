// Number rules against the tables CPython produced (tests/fixtures/numeros/gerar.py).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

using J = nlohmann::ordered_json;

namespace {

// Folds the three outcomes of the one-argument arredondar into one text, so that a table column
// can be checked with a single comparison: the digits, "-" when the value has no whole number
// (infinity, NaN), "grande" when it does not fit the return type.
std::string arredondado_texto(double x) {
    try {
        return std::to_string(nucleo::arredondar(x));
    } catch (const std::domain_error&) {
        return "-";
    } catch (const std::out_of_range&) {
        return "grande";
    }
}

// A null in the table means that no value is expected. NaN has to be matched by hand because it
// never equals itself, and the sign bit is compared because == takes 0.0 and -0.0 as equal.
bool mesmo_real(std::optional<double> a, const J& hex) {
    if (hex.is_null()) return !a.has_value();
    if (!a) return false;
    const double b = fixtures::de_hex(hex.get<std::string>());
    if (std::isnan(b)) return std::isnan(*a);
    return *a == b && std::signbit(*a) == std::signbit(b);
}

}  // namespace

TEST(Numeros, ReaisImpressosEArredondadosComoNoPython) {
    const auto linhas = nucleo::splitlines(fixtures::ler("numeros/reais.tsv"));
    // Without this floor an empty or cut table would pass, as the loop below would have nothing to
    // check.
    ASSERT_GT(linhas.size(), 500u);
    for (const auto& linha : linhas) {
        if (linha.empty() || linha[0] == '#') continue;
        const auto c = nucleo::split(linha, "\t");
        // Fatal, since the lines below index up to c[6].
        ASSERT_EQ(c.size(), 7u) << linha;
        const double x = fixtures::de_hex(c[0]);
        SCOPED_TRACE("real " + c[1]);
        EXPECT_EQ(nucleo::repr_real(x), c[1]);
        EXPECT_EQ(nucleo::fixo(x, 2), c[2]);
        EXPECT_EQ(nucleo::fixo(x, 0), c[3]);
        // Past 64 bits the whole value cannot be returned and the call says so.
        if (std::isfinite(x) && std::fabs(x) >= 9223372036854775808.0)
            EXPECT_EQ(arredondado_texto(x), "grande");
        else
            EXPECT_EQ(arredondado_texto(x), c[4]);
        // Comparing the printed text instead of the doubles keeps -0.0 apart from 0.0 and lets a
        // NaN row match.
        EXPECT_EQ(nucleo::repr_real(nucleo::arredondar(x, 1)), c[5]);
        EXPECT_EQ(nucleo::repr_real(nucleo::arredondar(x, 2)), c[6]);
    }
}

// Tenths are written from their digits: the text must be the decimal the value was made from, with
// its sign (also -0.0), up to the largest magnitudes written that way and past them.
TEST(Numeros, DecimosImpressosPelosSeusDigitos) {
    // The expected text comes from integer arithmetic alone: -17 gives a = 17, then "-" + "1" +
    // "." + "7".
    auto esperado = [](long long n, bool negativo) {
        const unsigned long long a = static_cast<unsigned long long>(n < 0 ? -n : n);
        return std::string(negativo ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
    };
    // Covers -20000.0 to 20000.0 in steps of a tenth. The division yields the double nearest to
    // each decimal, so the shortest text that reads back is that decimal. ASSERT stops at the
    // first mismatch instead of reporting up to 400001 of them.
    for (long long n = -200000; n <= 200000; ++n) {
        const double x = static_cast<double>(n) / 10.0;
        ASSERT_EQ(nucleo::repr_real(x), esperado(n, n < 0)) << n;
    }
    // At most 15 significant digits, which a double always keeps: 999999999999999 becomes
    // 99999999999999.9.
    for (long long n : {999999999999999LL, 999999999999990LL, 123456789012345LL, -999999999999999LL, 4503599627370LL,
                        -17000000000001LL})
        EXPECT_EQ(nucleo::repr_real(static_cast<double>(n) / 10.0), esperado(n, n < 0)) << n;
    // Signed zero, and neighbours of tenths that are not tenths themselves.
    EXPECT_EQ(nucleo::repr_real(-0.0), "-0.0");
    // The next double above 0.3, one that a writer rounding to tenths would wrongly print as 0.3.
    EXPECT_EQ(nucleo::repr_real(std::nextafter(0.3, 1.0)), "0.30000000000000004");
    EXPECT_EQ(nucleo::repr_real(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(nucleo::repr_real(0.05), "0.05");
    EXPECT_EQ(nucleo::repr_real(1e-5), "1e-05");
    // From 10^14 on the tenths take the general writer: the same text.
    EXPECT_EQ(nucleo::repr_real(100000000000000.5), "100000000000000.5");
    EXPECT_EQ(nucleo::repr_real(1e15), "1000000000000000.0");
    EXPECT_EQ(nucleo::repr_real(1e16), "1e+16");
    EXPECT_EQ(nucleo::repr_real(1700000000.25), "1700000000.25");
}

// Rounding to a few places reads back what the exact decimal text says, also on the values next to
// a half (where scaling by a power of ten can land on the other side) and across magnitudes.
TEST(Numeros, ArredondarIgualAoTextoExato) {
    // The reference result: fixo writes the decimal and from_chars reads back the nearest double.
    // A text such as "-0.0" keeps its sign, which the comparison below relies on.
    auto pelo_texto = [](double x, int casas) {
        const std::string t = nucleo::fixo(x, casas);
        double r = 0.0;
        std::from_chars(t.data(), t.data() + t.size(), r);
        return r;
    };
    std::vector<double> valores;
    for (int k = -4000; k <= 4000; ++k) {
        // Steps of 0.005 from -20 to 20: k = 100 gives 0.5, k = 10 gives 0.05 and k = 1 gives
        // 0.005, the halves for zero, one and two places.
        const double meio = k / 200.0;  // the halves of the first three places, and the values by them
        valores.insert(valores.end(), {meio, std::nextafter(meio, 1e300), std::nextafter(meio, -1e300)});
    }
    // A fixed seed repeats the same values on each run. It must not be zero, because shifts and
    // xors would then yield only zeros.
    std::uint64_t semente = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        semente ^= semente << 13, semente ^= semente >> 7, semente ^= semente << 17;
        double x;
        std::memcpy(&x, &semente, sizeof x);
        int e = 0;
        // Random bits cover exponents far too wide to be useful, so only the fraction is kept and
        // a new exponent from -60 to 59 is given. The remainder is cast before 60 is subtracted,
        // as the unsigned difference would wrap.
        if (std::isfinite(x)) valores.push_back(std::ldexp(std::frexp(x, &e), static_cast<int>(semente % 120) - 60));
    }
    // 2.675 is stored slightly below its decimal, so two places give 2.67, although multiplying by
    // 100 lands on 267.5 exactly. -0.04 rounds to -0.0 at one place.
    for (double big : {4503599627370495.5, 1e15 + 0.25, 123456789.05, 2.675, 1.005, -0.04, -0.0})
        valores.push_back(big);
    int diferentes = 0;
    for (double x : valores)
        for (int casas : {0, 1, 2, 3, 8, 9}) {
            const double a = nucleo::arredondar(x, casas), b = pelo_texto(x, casas);
            if (a != b || std::signbit(a) != std::signbit(b)) {
                ++diferentes;
                ADD_FAILURE() << nucleo::repr_real(x) << " com " << casas << " casas: " << nucleo::repr_real(a)
                              << " em vez de " << nucleo::repr_real(b);
            }
            // Gives up at the eleventh mismatch; those found are already recorded as failures.
            if (diferentes > 10) return;
        }
}

TEST(Numeros, TextoLidoComoNoPython) {
    // Each case holds the text, the expected integer and the expected real in hex, with null where
    // the text must be refused.
    for (const auto& c : fixtures::ler_json("numeros/textos.json")) {
        const std::string s = c[0];
        SCOPED_TRACE("texto: '" + s + "'");
        const auto i = nucleo::ler_inteiro(s);
        if (c[1].is_null()) {
            // The message is evaluated only on failure, when i does hold a value, so the
            // dereference is sound.
            EXPECT_FALSE(i.has_value()) << *i;
        } else {
            ASSERT_TRUE(i.has_value());
            EXPECT_EQ(*i, c[1].get<std::int64_t>());
        }
        EXPECT_TRUE(mesmo_real(nucleo::ler_real(s), c[2]));
        // Text inside JSON follows the same rule.
        EXPECT_EQ(nucleo::para_inteiro(J(s)), i);
        EXPECT_TRUE(mesmo_real(nucleo::para_real(J(s)), c[2]));
    }
}

TEST(Numeros, VerdadeiroComoBoolDoPython) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Strings and containers count by being empty or not, whatever they hold: "0", "false" and an
    // array with a single 0 are all true. NaN is true because it is not equal to zero.
    const std::vector<std::pair<J, bool>> casos = {
        {J(nullptr), false}, {J(false), false}, {J(true), true}, {J(0), false}, {J(-1), true},
        {J(0u), false}, {J(0.0), false}, {J(-0.0), false}, {J(0.5), true}, {J(nan), true},
        {J(""), false}, {J(" "), true}, {J("0"), true}, {J("false"), true}, {J::array(), false},
        {J::array({0}), true}, {J::object(), false}, {J::object({{"a", nullptr}}), true},
    };
    for (const auto& [v, esperado] : casos) EXPECT_EQ(nucleo::verdadeiro(v), esperado) << v.dump();
}

TEST(Numeros, ConversaoDeValoresJson) {
    const double inf = std::numeric_limits<double>::infinity();
    using O = std::optional<std::int64_t>;
    // Reals are cut toward zero (-7.9 gives -7), but text must be a whole number, so "1.5" gives
    // nothing. The last value exceeds the signed 64-bit maximum and is refused instead of
    // wrapping.
    const std::vector<std::pair<J, O>> inteiros = {
        {J(true), 1}, {J(false), 0}, {J(7), 7}, {J(7.9), 7}, {J(-7.9), -7}, {J(-0.5), 0},
        {J(1e300), std::nullopt}, {J(inf), std::nullopt}, {J(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {J(" 12 "), 12}, {J("1.5"), std::nullopt}, {J(nullptr), std::nullopt}, {J::array({1}), std::nullopt},
        {J::object(), std::nullopt}, {J(18446744073709551615u), std::nullopt},
    };
    for (const auto& [v, esperado] : inteiros) EXPECT_EQ(nucleo::para_inteiro(v), esperado) << v.dump();

    using R = std::optional<double>;
    const std::vector<std::pair<J, R>> reais = {
        {J(8), 8.0}, {J(true), 1.0}, {J(2.5), 2.5}, {J("2.5"), 2.5}, {J(" -3e2 "), -300.0},
        {J("x"), std::nullopt}, {J(nullptr), std::nullopt}, {J::array(), std::nullopt},
    };
    for (const auto& [v, esperado] : reais) EXPECT_EQ(nucleo::para_real(v), esperado) << v.dump();

    // A value of the wrong type keeps the default.
    EXPECT_EQ(nucleo::inteiro_ou(J("cinco"), 5), 5);
    EXPECT_EQ(nucleo::inteiro_ou(J(nullptr), 5), 5);
    // A real is a usable type here: it is cut to 3 and the default is not taken.
    EXPECT_EQ(nucleo::inteiro_ou(J(3.99), 5), 3);
    EXPECT_EQ(nucleo::real_ou(J::object(), 8.0), 8.0);
    EXPECT_EQ(nucleo::real_ou(J(3), 8.0), 3.0);
}

// The two exception types stay distinct because arredondado_texto maps each to a different text:
// no whole number exists for infinity or NaN, while 1e300 has one that is too large to return.
TEST(Numeros, ArredondarNaoFinitoFalha) {
    EXPECT_THROW(nucleo::arredondar(std::numeric_limits<double>::infinity()), std::domain_error);
    EXPECT_THROW(nucleo::arredondar(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
    EXPECT_THROW(nucleo::arredondar(1e300), std::out_of_range);
}
