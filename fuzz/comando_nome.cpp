// Any viewer nick through the name command of the Mobs mode: one command line, whose quoted value
// unescapes to the JSON {"text": name}, the name printable, 1 to 40 code points, trimmed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/modos/aleatorio/aleatorio_logica.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view nick(reinterpret_cast<const char*>(dados), n);
  const std::string c = programa::aleatorio_logica::comando_nome(nick);
  const std::string prefixo = "data modify storage qzv_aleatorio:cfg nome set value \"";
  if (c.rfind(prefixo, 0) != 0 || c.back() != '"' || c.find('\n') != std::string::npos) __builtin_trap();
  std::string dentro;
  for (std::size_t i = prefixo.size(); i + 1 < c.size(); ++i) {
    if (c[i] == '"') __builtin_trap();  // an unescaped quote would end the game string early
    if (c[i] == '\\') ++i;
    dentro.push_back(c[i]);
  }
  for (unsigned char ch : dentro)
    if (ch >= 0x80) __builtin_trap();  // the JSON text is ASCII
  const auto j = nucleo::ler_json(dentro);
  if (!j.is_object() || j.size() != 1 || !j.contains("text") || !j["text"].is_string()) __builtin_trap();
  const std::string nome = j["text"].get<std::string>();
  const auto tam = nucleo::tamanho(nome);
  if (tam < 1 || tam > 40 || !nucleo::imprimivel(nome) || nucleo::strip(nome) != nome) __builtin_trap();
  if (nucleo::dumps(j) != dentro) __builtin_trap();
  return 0;
}
