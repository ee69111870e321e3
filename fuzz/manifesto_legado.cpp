// A legacy manifest's bytes: a cleaned record or ErroAtualizacao, never a crash; a record's package
// address always passes the address test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "atualizador/atualizador.hpp"
#include "atualizador/transporte.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static const atualizador::json cfg = {{"atualizacao_hosts", {"exemplo.com"}}};
  try {
    const auto m = atualizador::manifesto_do_texto(std::string_view(reinterpret_cast<const char*>(dados), tamanho),
                                                   "https://exemplo.com/a/manifest.json", cfg);
    atualizador::checar_url(m["zip"], cfg);
    if (m["sha256"].get<std::string>().size() != 64) std::abort();
  } catch (const atualizador::ErroAtualizacao&) {
  }
  return 0;
}
