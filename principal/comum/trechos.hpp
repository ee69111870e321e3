// Small text and JSON tests that several files had each written for themselves; one copy here,
// since the whole program in one unity batch cannot hold two internal functions of one name.
#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/numeros.hpp"

namespace principal {

inline bool contem_trecho(std::string_view s, std::string_view parte) {
  return s.find(parte) != std::string_view::npos;
}

inline bool termina_com(std::string_view s, std::string_view fim) {
  return s.size() >= fim.size() && s.substr(s.size() - fim.size()) == fim;
}

// The key is present and its value is true in Python's sense.
inline bool campo_verdadeiro(const nlohmann::ordered_json& m, const char* chave) {
  auto it = m.find(chave);
  return it != m.end() && nucleo::verdadeiro(*it);
}

}  // namespace principal
