#include "principal/guarda.hpp"

#include <stdexcept>

#include "nucleo/contexto.hpp"
#include "principal/canal_jogo.hpp"
#include "principal/leitura_cfg.hpp"
#include "principal/zonas.hpp"

namespace principal {

const std::string& dim_id(std::string_view chave) {
  static const std::string OVERWORLD = "minecraft:overworld", NETHER = "minecraft:the_nether",
                           END = "minecraft:the_end";
  if (chave == "overworld") return OVERWORLD;
  if (chave == "nether") return NETHER;
  if (chave == "end") return END;
  throw std::out_of_range("dimensão desconhecida: " + std::string(chave));
}

std::string guard_prefix(const json& cfg) { return guard_prefix(cfg, nucleo::_DIMS_BLOQ.get()); }

std::string guard_prefix(const json& cfg, const std::vector<std::string>& dims_bloq) {
  const std::string jogador = jogador_cmd(cfg);  // missing name: raised before anything is built
  const bool bloquear_end = ligado(cfg, "bloquear_end");
  std::string g = "execute";
  if (bloquear_end) g += " in minecraft:the_end unless entity @a[distance=0..]";
  for (const std::string& d : dims_bloq) {
    const std::string& id = dim_id(d);
    if (d == "end" && bloquear_end) continue;
    g += " in " + id + " unless entity @a[distance=0..]";
  }
  g += " as " + jogador + " at @s";
  if (ligado(cfg, "stronghold_ao_vivo"))
    g += " unless score #tfsh tfsh matches 1.." + std::to_string(sh_raio_vivo(cfg));
  for (const Zona& z : valid_zones(cfg)) g += " unless entity " + zone_selector(z);
  g += " run ";
  return g;
}

std::string guarded(const json& cfg, std::string_view command) {
  return guard_prefix(cfg) + std::string(command);
}

long long sh_raio_vivo(const json& cfg) {
  try {
    auto it = cfg.find("raio_stronghold");
    auto r = it == cfg.end() ? std::optional<std::int64_t>(128) : nucleo::para_inteiro(*it);
    return r ? std::max<long long>(16, *r) + 16 : 144;
  } catch (const std::exception&) {
    return 144;
  }
}

std::vector<std::string> sh_comandos_atualizar(const json& cfg) {
  return {"scoreboard objectives add tfsh dummy",
          "execute as " + jogador_cmd(cfg) +
              " at @s store result score #tfsh tfsh run locate structure minecraft:stronghold"};
}

}  // namespace principal
