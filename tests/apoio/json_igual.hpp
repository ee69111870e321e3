// Two JSON values the same down to what the library's == lets pass: number kinds (1, 1u and 1.0),
// key order and the bits of a real (-0.0, a NaN's sign). For the tests and fuzz targets that hold
// two readers to one answer.
#pragma once

#include <cstring>
#include <string>

#include "nucleo/json.hpp"

namespace apoio {

// The first difference met, as a short text; empty when there is none.
inline std::string diferenca_json(const nucleo::json& a, const nucleo::json& b) {
  const auto fora = [&] { return a.dump() + " / " + b.dump(); };
  if (a.type() != b.type()) return std::string(a.type_name()) + " contra " + b.type_name() + ": " + fora();
  if (a.is_object()) {
    if (a.size() != b.size()) return fora();
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i.key() != j.key()) return "chave " + i.key() + " / " + j.key();
      if (auto d = diferenca_json(*i, *j); !d.empty()) return d;
    }
    return "";
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return fora();
    for (std::size_t k = 0; k < a.size(); ++k)
      if (auto d = diferenca_json(a[k], b[k]); !d.empty()) return d;
    return "";
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0 ? "" : fora();
  }
  return a == b ? "" : fora();
}

}  // namespace apoio
