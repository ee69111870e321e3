// Number rules the stored files and messages depend on: truthiness of a setting, reading whole
// and real numbers from text and JSON, round half to even, and printing reals exactly as the
// files already written by earlier versions print them (8 vs 8.0, 1e+16, 1e-05, inf, nan).
//
//   nucleo::verdadeiro(cfg["bloquear_end"])           -> bool
//   nucleo::para_inteiro(json(7.9))                    -> 7        (bool -> 0/1, real cut toward 0)
//   nucleo::inteiro_ou(cfg["foguetes"], 1)             -> the value, or 1 when it cannot convert
//   nucleo::ler_real(" 2.5e3 ")                        -> 2500.0
//   nucleo::arredondar(2.5)                            -> 2        (half to even)
//   nucleo::repr_real(0.1)                             -> "0.1"
//   nucleo::fixo(2.675, 2)                             -> "2.67"   (like "%.2f")
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nucleo {

// Truthiness: null, false, 0, 0.0, "", [] and {} are false; everything else (NaN included) true.
bool verdadeiro(const nlohmann::ordered_json& valor);

// Whole number from text: optional white space around, an optional sign, decimal digits with
// single underscores allowed between them ("1_000"). Nothing else: "1.0", "0x10", "" fail.
// Also fails when the value does not fit in 64 bits.
std::optional<std::int64_t> ler_inteiro(std::string_view texto);
// Real number from text: white space around, sign, digits with an optional fraction and exponent
// (underscores between digits allowed), or "inf", "infinity", "nan" in any case.
std::optional<double> ler_real(std::string_view texto);

// Whole-number conversion of a JSON value: integers stay, reals are cut toward zero (NaN and
// infinities fail), true/false give 1/0, text must spell a whole number; anything else fails.
std::optional<std::int64_t> para_inteiro(const nlohmann::ordered_json& valor);
// Real conversion: numbers (true/false as 1.0/0.0), or text that spells a number.
std::optional<double> para_real(const nlohmann::ordered_json& valor);

// The same conversions keeping `padrao` when the value cannot be converted.
std::int64_t inteiro_ou(const nlohmann::ordered_json& valor, std::int64_t padrao);
double real_ou(const nlohmann::ordered_json& valor, double padrao);

// Sum and product held at the ends of the 64-bit range instead of overflowing (counts that a
// person or a peer can push: credits, coins times a streak).
std::int64_t somar_saturado(std::int64_t a, std::int64_t b);
std::int64_t multiplicar_saturado(std::int64_t a, std::int64_t b);

// Nearest whole number, ties to the even one (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
// Throws std::domain_error for NaN and infinities, which have no whole value.
std::int64_t arredondar(double x);
// Rounded to `casas` decimal places (0 or more) on the exact decimal value of `x`, ties to even:
// arredondar(2.675, 2) == 2.67 because 2.675 is stored a little below it. NaN and infinities pass.
double arredondar(double x, int casas);

// The shortest text that reads back as the same real, with a ".0" on whole values and the
// exponent form below 1e-4 and from 1e16 on: "0.1", "8.0", "1e+16", "1e-05", "-0.0", "inf", "nan".
std::string repr_real(double x);
// The same text appended to `saida`, without a string of its own.
void anexar_repr_real(std::string& saida, double x);
// Decimal text of a whole number.
std::string str_inteiro(std::int64_t n);
// Fixed notation with `casas` decimals, correctly rounded (ties to even on exact halves), like
// "%.2f": fixo(1.005, 2) == "1.00", fixo(-0.0, 1) == "-0.0", fixo(inf, 2) == "inf".
std::string fixo(double x, int casas);

}  // namespace nucleo
