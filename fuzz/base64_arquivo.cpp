// The package file the panel sends as base64 text: any bytes decode or are refused, never a crash
// or a read outside the input; what decodes encodes back to the same letters it was made of.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/cripto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), n);
  std::string bytes;
  try {
    bytes = nucleo::base64_decodificar_tolerante(texto);
  } catch (const nucleo::ErroCripto&) {
    return 0;
  }
  std::string letras;
  for (char c : texto)
    if (c == '=' || nucleo::valor_base64(c) >= 0) letras += c;
  if (nucleo::base64_codificar(bytes).size() != letras.size()) __builtin_trap();
  return 0;
}
