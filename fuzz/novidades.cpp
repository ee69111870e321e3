// The release-notes file: any bytes give a list of cleaned entries (never a crash), within the
// limits of entries, sections and items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "atualizador/atualizador.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const auto r = atualizador::novidades_do_texto(std::string_view(reinterpret_cast<const char*>(dados), tamanho), 20);
  if (!r.is_array() || r.size() > 20) std::abort();
  for (const auto& e : r) {
    if (e["itens"].size() > 30) std::abort();
    if (e.contains("secoes") && e["secoes"].size() > 6) std::abort();
  }
  return 0;
}
