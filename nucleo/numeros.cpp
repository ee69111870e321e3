#include "nucleo/numeros.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "nucleo/texto.hpp"

namespace nucleo {

namespace {

bool eh_digito(char c) { return c >= '0' && c <= '9'; }

// Digits with single underscores between them; appends the digits to `saida`.
// Returns the number of characters consumed (0 when no digit starts here).
std::size_t ler_digitos(std::string_view s, std::size_t i, std::string& saida) {
    const std::size_t inicio = i;
    if (i >= s.size() || !eh_digito(s[i])) return 0;
    while (i < s.size()) {
        if (eh_digito(s[i])) {
            saida.push_back(s[i++]);
        } else if (s[i] == '_' && i + 1 < s.size() && eh_digito(s[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    return i - inicio;
}

// Drops a leading sign; true when it was a minus.
bool tirar_sinal(std::string_view& s) {
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
    const bool negativo = s[0] == '-';
    s.remove_prefix(1);
    return negativo;
}

}  // namespace

bool verdadeiro(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded:
            return false;
        case T::boolean:
            return v.get<bool>();
        case T::number_integer:
            return v.get<std::int64_t>() != 0;
        case T::number_unsigned:
            return v.get<std::uint64_t>() != 0;
        case T::number_float:
            return v.get<double>() != 0.0;
        case T::string:
            return !v.get_ref<const std::string&>().empty();
        case T::array:
        case T::object:
        case T::binary:
            return !v.empty();
    }
    return false;
}

std::optional<std::int64_t> ler_inteiro(std::string_view texto) {
    const std::string t = strip(texto);
    std::string_view s = t;
    const bool negativo = tirar_sinal(s);
    std::string digitos = negativo ? "-" : "";
    const auto n = ler_digitos(s, 0, digitos);
    if (n == 0 || n != s.size()) return std::nullopt;
    std::int64_t r = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), r);
    if (erro != std::errc() || fim != digitos.data() + digitos.size()) return std::nullopt;
    return r;
}

std::optional<double> ler_real(std::string_view texto) {
    const std::string t = strip(texto);
    std::string_view s = t;
    const bool negativo = tirar_sinal(s);
    const double sinal = negativo ? -1.0 : 1.0;
    if (igual_ascii_sem_caixa(s, "inf") || igual_ascii_sem_caixa(s, "infinity"))
        return sinal * std::numeric_limits<double>::infinity();
    if (igual_ascii_sem_caixa(s, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sinal);

    std::string limpo;
    std::size_t i = ler_digitos(s, 0, limpo);
    bool tem_digitos = i > 0;
    if (i < s.size() && s[i] == '.') {
        limpo.push_back('.');
        ++i;
        const auto f = ler_digitos(s, i, limpo);
        i += f;
        tem_digitos = tem_digitos || f > 0;
    }
    if (!tem_digitos) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        limpo.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) limpo.push_back(s[i++]);
        const auto e = ler_digitos(s, i, limpo);
        if (e == 0) return std::nullopt;
        i += e;
    }
    if (i != s.size()) return std::nullopt;
    double r = 0.0;
    const auto [fim, erro] = std::from_chars(limpo.data(), limpo.data() + limpo.size(), r);
    if (erro == std::errc::result_out_of_range) {
        // Past the range: an overflow reads as infinity and an underflow as zero.
        r = std::strtod(limpo.c_str(), nullptr);
    } else if (erro != std::errc() || fim != limpo.data() + limpo.size()) {
        return std::nullopt;
    }
    return sinal * r;
}

std::int64_t somar_saturado(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t multiplicar_saturado(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::optional<std::int64_t> para_inteiro(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::boolean:
            return v.get<bool>() ? 1 : 0;
        case T::number_integer:
            return v.get<std::int64_t>();
        case T::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        case T::number_float: {
            const double d = std::trunc(v.get<double>());
            // 2^63 is the first value that does not fit.
            if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
                return std::nullopt;
            return static_cast<std::int64_t>(d);
        }
        case T::string:
            return ler_inteiro(v.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

std::optional<double> para_real(const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
        case T::boolean:
            return v.get<bool>() ? 1.0 : 0.0;
        case T::number_integer:
            return static_cast<double>(v.get<std::int64_t>());
        case T::number_unsigned:
            return static_cast<double>(v.get<std::uint64_t>());
        case T::number_float:
            return v.get<double>();
        case T::string:
            return ler_real(v.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

std::int64_t inteiro_ou(const nlohmann::ordered_json& v, std::int64_t padrao) {
    return para_inteiro(v).value_or(padrao);
}

double real_ou(const nlohmann::ordered_json& v, double padrao) { return para_real(v).value_or(padrao); }

std::int64_t arredondar(double x) {
    if (!std::isfinite(x)) throw std::domain_error("não dá para arredondar " + repr_real(x));
    // Round-to-nearest mode rounds ties to even.
    const double r = std::nearbyint(x);
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw std::out_of_range("número grande demais: " + repr_real(x));
    return static_cast<std::int64_t>(r);
}

double arredondar(double x, int casas) {
    if (!std::isfinite(x) || casas < 0) return x;
    // Scaled by an exact power of ten, the value's nearest whole number is the rounded decimal,
    // unless the product's own rounding may have moved it across a half: those (and values too
    // large to have a fraction) go through the exact decimal text.
    static constexpr double POTENCIAS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (casas < static_cast<int>(std::size(POTENCIAS))) {
        const double p = POTENCIAS[casas];
        const double y = x * p;
        if (std::fabs(y) < 4503599627370496.0) {  // 2^52
            const double r = std::nearbyint(y);
            const double folga = 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(y));
            if (std::fabs(std::fabs(y - r) - 0.5) > folga) return r / p;
        }
    }
    const std::string t = fixo(x, casas);
    double r = 0.0;
    std::from_chars(t.data(), t.data() + t.size(), r);
    // Keep the sign of a result that rounds to zero ("-0.00" reads back as -0.0).
    return r;
}

void anexar_repr_real(std::string& saida, double x) {
    if (std::isnan(x)) {
        saida += "nan";
        return;
    }
    if (std::isinf(x)) {
        saida += x < 0 ? "-inf" : "inf";
        return;
    }
    // Tenths (the ages and waits a snapshot prints by the hundred): the double nearest to n/10
    // with |n| < 10^15 has n's digits as its shortest text, since two decimals of at most 15
    // digits never meet in one double; no search for the digits is needed.
    if (const double dez = x * 10.0; std::fabs(dez) < 1e15) {
        const double n = std::nearbyint(dez);
        if (n / 10.0 == x) {
            char r[24];
            char* fim = r + sizeof r;
            char* p = fim;
            auto a = static_cast<unsigned long long>(std::fabs(n));
            *--p = static_cast<char>('0' + a % 10);
            *--p = '.';
            a /= 10;
            do {
                *--p = static_cast<char>('0' + a % 10);
                a /= 10;
            } while (a);
            if (std::signbit(x)) *--p = '-';
            saida.append(p, fim);
            return;
        }
    }
    // Written on the stack and appended once: a snapshot prints hundreds of these.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view cient(buf, static_cast<std::size_t>(res.ptr - buf));
    // cient: [-]d[.ddd]e(+|-)dd
    char r[64];
    std::size_t k = 0;
    auto por = [&](std::string_view t) {
        std::memcpy(r + k, t.data(), t.size());
        k += t.size();
    };
    if (!cient.empty() && cient[0] == '-') {
        r[k++] = '-';
        cient.remove_prefix(1);
    }
    const auto pos_e = cient.find('e');
    char dig[32];
    int n = 0;
    for (char c : cient.substr(0, pos_e))
        if (c != '.') dig[n++] = c;
    const std::string_view digitos(dig, static_cast<std::size_t>(n));
    int expoente = 0;
    {
        auto e = cient.substr(pos_e + 1);
        if (!e.empty() && e[0] == '+') e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), expoente);
    }
    if (expoente < -4 || expoente >= 16) {
        r[k++] = digitos[0];
        if (n > 1) {
            r[k++] = '.';
            por(digitos.substr(1));
        }
        r[k++] = 'e';
        r[k++] = expoente < 0 ? '-' : '+';
        const int a = expoente < 0 ? -expoente : expoente;
        if (a < 10) r[k++] = '0';
        k = static_cast<std::size_t>(std::to_chars(r + k, r + sizeof r, a).ptr - r);
    } else if (expoente < 0) {
        por("0.");
        std::memset(r + k, '0', static_cast<std::size_t>(-expoente - 1));
        k += static_cast<std::size_t>(-expoente - 1);
        por(digitos);
    } else if (expoente + 1 >= n) {
        por(digitos);
        std::memset(r + k, '0', static_cast<std::size_t>(expoente + 1 - n));
        k += static_cast<std::size_t>(expoente + 1 - n);
        por(".0");
    } else {
        por(digitos.substr(0, static_cast<std::size_t>(expoente + 1)));
        r[k++] = '.';
        por(digitos.substr(static_cast<std::size_t>(expoente + 1)));
    }
    saida.append(r, k);
}

std::string repr_real(double x) {
    std::string r;
    anexar_repr_real(r, x);
    return r;
}

std::string str_inteiro(std::int64_t n) { return std::to_string(n); }

std::string fixo(double x, int casas) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (casas < 0) casas = 0;
    // 310 integer digits at most for a double, plus the decimals; the usual few decimals are
    // written on the stack (every command's diary line has two of these).
    if (casas <= 16) {
        char pilha[360];
        const auto res = std::to_chars(pilha, pilha + sizeof pilha, x, std::chars_format::fixed, casas);
        return std::string(pilha, res.ptr);
    }
    std::string buf(static_cast<std::size_t>(340 + casas), '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, casas);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

}  // namespace nucleo
