// Level files from the disk: reading never crashes nor runs away, and whatever reads back is
// written out and read again to the same tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "programa/minecraft/nbt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
  programa::nbt::Compound raiz;
  try {
    raiz = programa::nbt::nbt_ler(bytes);
  } catch (const programa::nbt::ErroNbt&) {
    return 0;
  }
  std::string escrito;
  try {
    escrito = programa::nbt::nbt_escrever_cru(raiz);
  } catch (const programa::nbt::ErroNbt&) {
    return 0;  // a read tree may hold what cannot be written back (a float that grew, ...)
  }
  // Texts read with replacement characters may differ once; after one trip the tree is stable.
  const auto relido = programa::nbt::nbt_ler(escrito);
  if (programa::nbt::nbt_escrever_cru(relido) != escrito) __builtin_trap();
  return 0;
}
