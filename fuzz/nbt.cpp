// Level files from the disk: reading never crashes nor runs away, the memory it takes stays within
// its budget (measured by the allocator, not by the reader's own count), and whatever reads back
// is written out and read again to the same tree.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "programa/minecraft/nbt.hpp"

namespace {

// Live heap bytes while a read runs, and their peak.
std::size_t vivos = 0, pico = 0;
bool medindo = false;

void ao_alocar(const volatile void*, std::size_t n) {
  if (!medindo) return;
  vivos += n;
  pico = std::max(pico, vivos);
}
void ao_liberar(const volatile void* p) {
  if (!medindo || !p) return;
  const std::size_t n = __sanitizer_get_allocated_size(const_cast<const void*>(p));
  vivos = n > vivos ? 0 : vivos - n;
}

// Small bounds, so a crafted input of a few kilobytes can reach them.
constexpr programa::nbt::LimitesNbt LIMITES{.descomprimido = 1u << 20, .memoria = 1u << 20};
// The decompressed bytes (with the string's growth), the tree within its budget, and what the
// budget's estimate leaves out (allocator rounding, hash buckets, texts grown by replacement).
constexpr std::size_t TETO = 3 * LIMITES.descomprimido + 4 * LIMITES.memoria;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(ao_alocar, ao_liberar);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
  programa::nbt::Compound raiz;
  vivos = pico = 0;
  medindo = true;
  try {
    raiz = programa::nbt::nbt_ler(bytes, LIMITES);
  } catch (const programa::nbt::ErroNbt&) {
  }
  medindo = false;
  if (pico > TETO) __builtin_trap();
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
