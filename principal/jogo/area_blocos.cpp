#include "principal/jogo/area_blocos.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "programa/minecraft/coordenadas.hpp"

namespace principal {

namespace {

namespace mcc = programa::minecraft;

// Summoned things that break or burn blocks, and how far from where they appear.
struct Explosivo {
  std::string_view id;
  double raio;
};
constexpr Explosivo EXPLOSIVOS[] = {
    {"tnt", 8},          {"tnt_minecart", 8},  {"end_crystal", 8},    {"creeper", 8},
    {"wither", 16},      {"ender_dragon", 64}, {"fireball", 8},       {"small_fireball", 2},
    {"dragon_fireball", 4}, {"wither_skull", 4}, {"lightning_bolt", 3}};
// A placed structure or feature: its size is not in the line.
constexpr double RAIO_ESTRUTURA = 64;

// Where relative coordinates start, and how uncertain it is on each horizontal side.
struct OrigemLinha {
  bool conhecida = false;
  double x = 0, z = 0;
  double folga = 0;
};

struct TrechoEixo {
  double lo, hi;
};

// One horizontal coordinate from `o`; none when it is relative and `o` is unknown.
std::optional<TrechoEixo> eixo_linha(const mcc::Coord& c, const OrigemLinha& o, double base, double local) {
  if (c.base == 0) return TrechoEixo{c.valor, c.valor};
  if (!o.conhecida) return std::nullopt;
  if (c.base == '~') return TrechoEixo{base + c.valor - o.folga, base + c.valor + o.folga};
  return TrechoEixo{base - local - o.folga, base + local + o.folga};
}

// A corner (x, y, z) as a box.
std::optional<Caixa> canto_caixa(const std::vector<mcc::Coord>& c, std::size_t i, const OrigemLinha& o) {
  const double local = std::abs(c[i].valor) + std::abs(c[i + 1].valor) + std::abs(c[i + 2].valor);
  auto x = eixo_linha(c[i], o, o.x, local);
  auto z = eixo_linha(c[i + 2], o, o.z, local);
  if (!x || !z) return std::nullopt;
  return Caixa{x->lo, z->lo, x->hi, z->hi};
}

Caixa unir_caixas(const Caixa& a, const Caixa& b) {
  return {std::min(a.x1, b.x1), std::min(a.z1, b.z1), std::max(a.x2, b.x2), std::max(a.z2, b.z2)};
}
Caixa alargar_caixa(const Caixa& a, double r) { return {a.x1 - r, a.z1 - r, a.x2 + r, a.z2 + r}; }

// The origin after the `execute` parts before `fim`: "positioned x y z" moves it, "at" and
// "positioned as" put it back at the player, "align" and local steps make it less sure.
OrigemLinha origem_ate(std::string_view s, std::size_t fim, const std::optional<std::array<double, 3>>& pos) {
  OrigemLinha o;
  if (pos) o = {true, (*pos)[0], (*pos)[2], 0};
  const auto no_jogador = [&] {
    if (pos) o = {true, (*pos)[0], (*pos)[2], 0};
  };
  std::size_t i = 0;
  while (i < fim) {
    i = mcc::pular_brancos(s, i);
    std::size_t f = i;
    while (f < fim && !mcc::branco(s[f])) ++f;
    const std::string_view w = s.substr(i, f - i);
    const std::size_t depois = mcc::pular_brancos(s, f);
    if (w == "at") {
      no_jogador();
    } else if (w == "align") {
      o.folga += 1;
    } else if (w == "positioned" && mcc::palavra(s, depois, "as") == mcc::NADA) {
      std::vector<mcc::Coord> c;
      const std::size_t e = mcc::ler_coords(s, depois, 3, &c);
      if (e != mcc::NADA && e <= fim) {
        if (c[0].base == '^') {
          const double l = std::abs(c[0].valor) + std::abs(c[1].valor) + std::abs(c[2].valor);
          o.folga += l;
        } else {
          for (int k : {0, 2}) {
            double& eixo_o = k == 0 ? o.x : o.z;
            if (c[k].base == 0) eixo_o = c[k].valor;
            else eixo_o += c[k].valor;
          }
          if (c[0].base == 0 && c[2].base == 0) o.conhecida = true, o.folga = 0;
        }
        f = e;
      }
    } else if (w == "positioned") {
      no_jogador();
    }
    i = f > i ? f : i + 1;
  }
  return o;
}

struct AchadoLinha {
  std::size_t inicio = mcc::NADA;
  AreaLinha area;
};

void ficar_com(AchadoLinha& a, std::size_t inicio, AreaLinha area) {
  if (inicio < a.inicio) a = {inicio, std::move(area)};
}

}  // namespace

AreaLinha area_da_linha(std::string_view s, const std::optional<std::array<double, 3>>& pos) {
  AchadoLinha a;
  auto com_coords = [&](std::string_view w, int n, bool ignorar_caixa) {
    mcc::cada_palavra(s, w, ignorar_caixa, [&](std::size_t inicio, std::size_t i) {
      std::vector<mcc::Coord> c;
      if (mcc::ler_coords(s, i, n, &c, true) == mcc::NADA) return;
      const OrigemLinha o = origem_ate(s, inicio, pos);
      AreaLinha r{true, std::nullopt};
      auto primeiro = canto_caixa(c, 0, o);
      if (n == 6) {
        auto segundo = canto_caixa(c, 3, o);
        if (primeiro && segundo) r.caixa = unir_caixas(*primeiro, *segundo);
      } else {
        r.caixa = primeiro;
      }
      ficar_com(a, inicio, r);
    });
  };
  com_coords("fill", 6, true);
  com_coords("setblock", 3, false);
  mcc::cada_palavra(s, "clone", false, [&](std::size_t inicio, std::size_t i) {
    std::vector<mcc::Coord> c;
    if (mcc::ler_coords(s, i, 9, &c, true) == mcc::NADA) {
      // "clone from <dimension> ...": another world's blocks; where they land is not read here.
      if (mcc::palavra(s, i, "from") != mcc::NADA) ficar_com(a, inicio, {true, std::nullopt});
      return;
    }
    const OrigemLinha o = origem_ate(s, inicio, pos);
    auto b = canto_caixa(c, 0, o), e = canto_caixa(c, 3, o), d = canto_caixa(c, 6, o);
    AreaLinha r{true, std::nullopt};
    if (b && e && d) {
      // The destination holds the copy (the source's size from its corner); a move clears the source.
      const Caixa fonte = unir_caixas(*b, *e);
      const Caixa destino{d->x1, d->z1, d->x2 + (fonte.x2 - fonte.x1), d->z2 + (fonte.z2 - fonte.z1)};
      r.caixa = unir_caixas(fonte, destino);
    }
    ficar_com(a, inicio, r);
  });
  mcc::cada_palavra(s, "place", false, [&](std::size_t inicio, std::size_t i) {
    std::size_t f = mcc::NADA;
    for (std::string_view w : {"feature", "jigsaw", "structure", "template"})
      if (f == mcc::NADA) f = mcc::palavra(s, i, w);
    if (f == mcc::NADA) return;
    // The id (and for a jigsaw the target and depth) come before the optional position.
    std::size_t j = mcc::pular_brancos(s, f);
    while (j < s.size() && !mcc::branco(s[j])) ++j;
    std::vector<mcc::Coord> c;
    const OrigemLinha o = origem_ate(s, inicio, pos);
    std::size_t k = mcc::pular_brancos(s, j);
    std::optional<Caixa> onde;
    if (mcc::ler_coords(s, k, 3, &c, true) != mcc::NADA) onde = canto_caixa(c, 0, o);
    else if (o.conhecida) onde = Caixa{o.x - o.folga, o.z - o.folga, o.x + o.folga, o.z + o.folga};
    ficar_com(a, inicio, {true, onde ? std::optional<Caixa>(alargar_caixa(*onde, RAIO_ESTRUTURA)) : std::nullopt});
  });
  mcc::cada_palavra(s, "summon", false, [&](std::size_t inicio, std::size_t i) {
    std::size_t f = i;
    while (f < s.size() && !mcc::branco(s[f])) ++f;
    std::string_view id = s.substr(i, f - i);
    if (id.starts_with("minecraft:")) id.remove_prefix(10);
    const Explosivo* e = nullptr;
    for (const auto& x : EXPLOSIVOS)
      if (x.id == id) e = &x;
    if (!e) return;
    const OrigemLinha o = origem_ate(s, inicio, pos);
    std::vector<mcc::Coord> c;
    std::optional<Caixa> onde;
    if (mcc::ler_coords(s, mcc::pular_brancos(s, f), 3, &c, true) != mcc::NADA) onde = canto_caixa(c, 0, o);
    else if (o.conhecida) onde = Caixa{o.x - o.folga, o.z - o.folga, o.x + o.folga, o.z + o.folga};
    ficar_com(a, inicio, {true, onde ? std::optional<Caixa>(alargar_caixa(*onde, e->raio)) : std::nullopt});
  });
  return a.area;
}

std::optional<Zona> zona_da_linha(const json& cfg, std::string_view linha,
                                  const std::optional<std::array<double, 3>>& pos) {
  const AreaLinha a = area_da_linha(linha, pos);
  if (!a.muda || !a.caixa) return std::nullopt;
  for (const Zona& z : valid_zones(cfg)) {
    const Quadrado q = zone_box(z);
    if (a.caixa->x1 <= q.x2 && a.caixa->x2 >= q.x1 && a.caixa->z1 <= q.z2 && a.caixa->z2 >= q.z1) return z;
  }
  return std::nullopt;
}

Alcance alcance_da_linha(std::string_view linha) {
  const AreaLinha a = area_da_linha(linha, std::array<double, 3>{0, 0, 0});
  if (!a.muda || !a.caixa) return {};
  // A box that does not move with the player holds absolute coordinates: the program checks those
  // against the zones itself, wherever the player is.
  constexpr double LONGE = 1000;
  const AreaLinha b = area_da_linha(linha, std::array<double, 3>{LONGE, 0, LONGE});
  if (!b.caixa || b.caixa->x1 != a.caixa->x1 + LONGE || b.caixa->x2 != a.caixa->x2 + LONGE ||
      b.caixa->z1 != a.caixa->z1 + LONGE || b.caixa->z2 != a.caixa->z2 + LONGE)
    return {};
  auto fora = [](double v) { return static_cast<long long>(std::ceil(std::max(0.0, std::min(v, 3.0e7)))); };
  return {fora(-a.caixa->x1), fora(a.caixa->x2), fora(-a.caixa->z1), fora(a.caixa->z2)};
}

}  // namespace principal

#include "nucleo/pool.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

boost::asio::awaitable<LinhasGuardadas> guardar_linhas(std::shared_ptr<const json> cfg,
                                                       std::vector<std::string> linhas) {
  LinhasGuardadas r;
  std::vector<bool> muda;
  bool alguma = false;
  for (const auto& l : linhas) {
    muda.push_back(area_da_linha(l, std::nullopt).muda);
    alguma = alguma || muda.back();
  }
  if (alguma && !valid_zones(*cfg).empty()) {
    std::optional<Posicao> pos;
    try {
      auto aw = ler_posicao_no_laco(cfg);
      pos = (co_await std::move(aw)).pos;
    } catch (...) {
      if (nucleo::e_cancelamento(std::current_exception())) throw;
      // The game's own zone clause still holds.
    }
    r.zona = zone_hit(*cfg, pos);
    for (std::size_t i = 0; i < linhas.size() && !r.zona; ++i)
      if (muda[i]) r.zona = zona_da_linha(*cfg, linhas[i], pos);
    if (r.zona) co_return r;
  }
  for (std::size_t i = 0; i < linhas.size(); ++i)
    r.linhas.push_back(muda[i] ? guard_prefix_alcance(*cfg, alcance_da_linha(linhas[i])) + linhas[i] : linhas[i]);
  co_return r;
}

}  // namespace principal
