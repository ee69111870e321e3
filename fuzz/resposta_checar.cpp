// A reply of the update service as bytes: read (bounded) as JSON, cleaned, and its manifest's seal
// checked. Never a crash; a manifest that comes out always keeps the promised shape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/json.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/presenca.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  namespace pr = programa::presenca;
  static const std::string publica = programa::ed25519::chave_publica(std::string(32, '\x33'));
  nucleo::json j;
  try {
    j = nucleo::ler_json_limitado(std::string_view(reinterpret_cast<const char*>(dados), n), {65536, 64, 10000});
  } catch (const nucleo::ErroJson&) {
    return 0;
  }
  const pr::Resposta r = pr::ler_resposta(j);
  if (r.proximo < pr::PROXIMO_MIN || r.proximo > pr::PROXIMO_MAX) __builtin_trap();
  if (!r.manifesto) return 0;
  const nucleo::json& m = *r.manifesto;
  const std::int64_t bytes = m["bytes"].get<std::int64_t>();
  if (!pr::versao_valida(m["versao"]) || bytes < 1 || bytes > pr::MAX_BYTES_ZIP ||
      m["zip"] != "/v1/zip/" + m["versao"].get<std::string>() || m["novidades"].size() > 25)
    __builtin_trap();
  (void)pr::conferir_manifesto(publica, m["versao"], m["sha256"], m["bytes"], m["assinatura"]);
  (void)pr::ult_limpo(j);
  return 0;
}
