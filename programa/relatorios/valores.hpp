// How the reports' pieces read the loosely typed values they are handed (settings, event fields,
// stored records): emptiness, the text form, whole and decimal numbers. Not-a-number and infinities
// never read as numbers, so only finite numbers reach a record or a package.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"

namespace programa::relatorios {

using Json = nlohmann::ordered_json;

// Absent (null), false, a numeric zero, an empty text, list or map.
inline bool vazio(const Json& v) { return !nucleo::verdadeiro(v); }

// A text as it is; any other value in its usual text form (a number in decimal, true as "True").
inline std::string texto_de(const Json& v) { return v.is_string() ? v.get<std::string>() : nucleo::str_python(v); }
// The empty text for an empty value, else texto_de.
inline std::string texto_ou_vazio(const Json& v) { return vazio(v) ? std::string() : texto_de(v); }

// A whole number: integers stay, reals are cut toward zero, true is 1, a text must spell a whole
// number (blanks around allowed); anything else, NaN and infinities included, gives none.
inline std::optional<std::int64_t> inteiro_de(const Json& v) { return nucleo::para_inteiro(v); }

// A decimal number: numbers, true as 1.0, a text that spells a number with a point; a result that
// is not finite gives none.
inline std::optional<double> real_de(const Json& v) {
  auto r = nucleo::para_real(v);
  if (!r || !std::isfinite(*r)) return std::nullopt;
  return r;
}

}  // namespace programa::relatorios
