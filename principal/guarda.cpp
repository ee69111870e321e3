#include "principal/guarda.hpp"

#include <stdexcept>

#include "principal/canal_jogo.hpp"
#include "principal/provisorio_regras.hpp"
#include "principal/zonas.hpp"

namespace principal {

namespace {

// PROVISIONAL: the dimension table belongs to the block rules and the request-scoped blocked
// dimensions to the runtime's task context; both replace these as soon as they land.
thread_local std::vector<std::string> dims_bloq_provisorio;

}  // namespace

const std::string& dim_id(std::string_view chave) {
  static const std::string OVERWORLD = "minecraft:overworld", NETHER = "minecraft:the_nether",
                           END = "minecraft:the_end";
  if (chave == "overworld") return OVERWORLD;
  if (chave == "nether") return NETHER;
  if (chave == "end") return END;
  throw std::out_of_range("dimensão desconhecida: " + std::string(chave));
}

std::string guard_prefix(const json& cfg) { return guard_prefix(cfg, dims_bloq_provisorio); }

std::string guard_prefix(const json& cfg, const std::vector<std::string>& dims_bloq) {
  const std::string jogador = jogador_cmd(cfg);  // missing name: raised before anything is built
  const bool bloquear_end = provisorio::ligado(cfg, "bloquear_end");
  std::string g = "execute";
  if (bloquear_end) g += " in minecraft:the_end unless entity @a[distance=0..]";
  for (const std::string& d : dims_bloq) {
    const std::string& id = dim_id(d);
    if (d == "end" && bloquear_end) continue;
    g += " in " + id + " unless entity @a[distance=0..]";
  }
  g += " as " + jogador + " at @s";
  if (provisorio::ligado(cfg, "stronghold_ao_vivo"))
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
    long long r = it == cfg.end() ? 128 : provisorio::inteiro(*it);
    return std::max(16LL, r) + 16;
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
