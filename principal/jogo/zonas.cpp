#include "principal/jogo/zonas.hpp"

#include <mutex>
#include <set>

#include "principal/diario/diario.hpp"
#include "nucleo/numeros.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

namespace {

// Warned once per run: the same broken entry would otherwise flood the console, one line per
// command built.
void avisar_uma_vez(const std::string& linha) {
  static std::mutex m;
  static std::set<std::string> ja;
  {
    std::lock_guard lk(m);
    if (!ja.insert(linha).second) return;
  }
  log(linha);
}

}  // namespace

std::vector<Zona> valid_zones(const json& cfg) {
  std::vector<Zona> zonas;
  auto it = cfg.find(std::string_view("zonas_protegidas"));
  if (it == cfg.end() || it->is_null()) return zonas;
  if (!it->is_array()) {
    avisar_uma_vez("Aviso: zonas_protegidas no config.json não é uma lista, ignorada: " + it->dump());
    return zonas;
  }
  long long numero = 0;
  for (const json& e : *it) {
    ++numero;
    try {
      if (!e.is_object()) throw std::invalid_argument("não é objeto");
      Zona z;
      auto nome = e.find("nome");
      z.nome = nome != e.end() && nucleo::verdadeiro(*nome) ? texto_valor(*nome)
                                                                : "zona " + std::to_string(numero);
      z.x = inteiro_exigido(e.at("x"), "x");
      z.z = inteiro_exigido(e.at("z"), "z");
      z.raio = std::max<long long>(1, inteiro_exigido(e.at("raio"), "raio"));
      zonas.push_back(std::move(z));
    } catch (const std::exception&) {
      avisar_uma_vez("Aviso: zona protegida #" + std::to_string(numero) +
                     " mal escrita no config.json, ignorada: " + e.dump());
    }
  }
  return zonas;
}

Quadrado zone_box(const Zona& z) {
  const long long r = z.raio + MARGEM_PROTECAO;
  return {z.x - r, z.z - r, z.x + r, z.z + r};
}

std::string zone_selector(const Zona& z, const Alcance& a) {
  // The player stands where the command would reach the zone: the box grows away from each side
  // by how far the command reaches toward it.
  Quadrado q = zone_box(z);
  q.x1 -= a.mais_x;
  q.x2 += a.menos_x;
  q.z1 -= a.mais_z;
  q.z2 += a.menos_z;
  return "@s[x=" + std::to_string(q.x1) + ",y=-100,z=" + std::to_string(q.z1) +
         ",dx=" + std::to_string(q.x2 - q.x1) + ",dy=600,dz=" + std::to_string(q.z2 - q.z1) + "]";
}

std::optional<Zona> zone_hit(const json& cfg, const std::optional<std::array<double, 3>>& pos) {
  if (!pos) return std::nullopt;
  const double x = (*pos)[0], zz = (*pos)[2];
  for (const Zona& z : valid_zones(cfg)) {
    const Quadrado q = zone_box(z);
    if (q.x1 <= x && x <= q.x2 && q.z1 <= zz && zz <= q.z2) return z;
  }
  return std::nullopt;
}

}  // namespace principal
