// The check of an uploaded settings backup: any bytes give a result code or ErroCopia, never a
// crash, a read outside the input or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "programa/dados/copia_seguranca.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  try {
    programa::copia_seguranca::conferir(
        std::string_view(reinterpret_cast<const char*>(dados), tamanho));
  } catch (const programa::copia_seguranca::ErroCopia&) {
  }
  return 0;
}
