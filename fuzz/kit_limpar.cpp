// A kit posted by the panel (any JSON) through the cleaning and the delivery lines. The cleaned kit
// stays within its bounds, and every line fits one of the delivery templates: no text of the post
// reaches a line except a checked id.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "nucleo/json.hpp"
#include "nucleo/regex.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "programa/modos/kits/kits_logica.hpp"

namespace {

namespace DL = programa::drops_logica;
namespace KL = programa::kits_logica;

const DL::Catalogo& catalogo() {
  static const auto c = DL::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  nucleo::json raw;
  try {
    raw = nucleo::ler_json_limitado(std::string_view(reinterpret_cast<const char*>(dados), n),
                                    {.bytes = 1 << 16, .profundidade = 16, .chaves_objeto = 256});
  } catch (const nucleo::ErroJson&) {
    return 0;
  }
  const auto kit = KL::limpar_kit(raw, &catalogo());
  if (kit["itens"].size() > static_cast<std::size_t>(KL::MAX_ITENS)) __builtin_trap();
  for (const auto& it : kit["itens"]) {
    const auto q = it["qtd"].get<std::int64_t>();
    if (q < 1 || q > KL::MAX_QTD || !catalogo().tem(it["id"].get<std::string>())) __builtin_trap();
    for (const auto& [e, nivel] : it["ench"].items())
      if (nivel.get<std::int64_t>() < 1 || nivel.get<std::int64_t>() > *KL::nivel_maximo(e)) __builtin_trap();
  }
  static const nucleo::Regex linha(
      "execute if entity @a\\[name=Nick_1,limit=1,nbt=!\\{Health:0\\.0f\\},tag=!qzv_kit_ok\\] "
      "(?:(?:unless entity @a\\[name=Nick_1,limit=1,nbt=\\{Inventory:\\[\\{id:\"minecraft:[a-z0-9_]+\"\\}\\]\\}\\] )+"
      "run give Nick_1 minecraft:[a-z0-9_]+(?:\\{Enchantments:\\[[a-z0-9_:{}\",]*\\]\\})? [0-9]{1,4}"
      "|unless entity @a\\[name=Nick_1,limit=1,nbt=\\{Inventory:\\[\\{Slot:-?[0-9]+b\\}\\]\\}\\] run item replace "
      "entity Nick_1 (?:armor\\.(?:head|chest|legs|feet)|weapon\\.offhand) with minecraft:[a-z0-9_]+"
      "(?:\\{Enchantments:\\[[a-z0-9_:{}\",]*\\]\\})?"
      "|run tag Nick_1 add qzv_kit_ok)");
  for (const auto& l : KL::comandos_kit(kit, "Nick_1", true))
    if (!linha.fullmatch(l)) __builtin_trap();
  return 0;
}
