// Small readers of settings values shared by the game-command builders.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "nucleo/numeros.hpp"

namespace principal {

// A setting's truth; an absent key counts as on. The key goes as a view: the table's search then
// compares lengths before bytes (with a C string it compares the bytes of every one of some 160
// keys, and the command guard asks this several times per request).
inline bool ligado(const nlohmann::ordered_json& cfg, const char* chave) {
  auto it = cfg.find(std::string_view(chave));
  return it == cfg.end() || nucleo::verdadeiro(*it);
}

// A value as text: a JSON text as it is, anything else written as JSON.
inline std::string texto_valor(const nlohmann::ordered_json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A whole number (a real cut toward zero, a text spelling one); throws naming the setting.
inline std::int64_t inteiro_exigido(const nlohmann::ordered_json& v, const char* chave) {
  if (auto n = nucleo::para_inteiro(v)) return *n;
  throw std::invalid_argument(std::string(chave) + " não é um número inteiro: " + v.dump());
}

}  // namespace principal
