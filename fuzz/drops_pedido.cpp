// Chat text through the Drops request reader on the shipped item catalogue, and through the Mobs
// mode's reader on the shipped mob catalogue. Whatever the text, the answer is an id the catalogue
// holds with an amount from 1 to the limit, or the refusal. The first byte picks the catalogue
// (bit 7: mobs, limit 1) and the limit (1, 64, 256 or 999999).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "programa/modos/aleatorio/aleatorio_logica.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace {

namespace DL = programa::drops_logica;

const DL::Catalogo& catalogo() {
  static const auto c = DL::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return *c;
}

const programa::aleatorio_logica::CatalogoMobs& mobs() {
  static const auto c =
      programa::aleatorio_logica::ler_mobs(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/mobs_mc.json");
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  static const std::int64_t limites[] = {1, 64, 256, 999999};
  const bool de_mobs = dados[0] & 0x80;
  const std::int64_t limite = de_mobs ? 1 : limites[dados[0] % 4];
  const DL::Catalogo& cat = de_mobs ? static_cast<const DL::Catalogo&>(mobs()) : catalogo();
  const std::string_view texto(reinterpret_cast<const char*>(dados + 1), n - 1);
  const auto p = DL::entender(texto, cat, limite);
  if (de_mobs) {
    const auto id = programa::aleatorio_logica::entender(texto, mobs());
    if (id != p.item) __builtin_trap();
  }
  if (p.item) {
    if (!cat.tem(*p.item) || p.qtd < 1 || p.qtd > limite || !p.motivo.empty()) __builtin_trap();
  } else if (p.motivo != DL::NAO_E_ITEM) {
    __builtin_trap();
  }
  (void)DL::norm(texto);
  return 0;
}
