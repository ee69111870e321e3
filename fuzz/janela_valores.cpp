// Window values as a request or a settings file brings them: any JSON must give an opacity of
// 30..100 (or the fallback) and a rectangle inside the work area, with no failure but the one an
// infinite coordinate raises.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "nucleo/json.hpp"
#include "programa/janelas/janela_win.hpp"

namespace {

using json = nlohmann::ordered_json;

const json& item(const json& lista, std::size_t i) {
  static const json nada;
  return i < lista.size() ? lista[i] : nada;
}

bool infinito(const json& v) { return v.is_number_float() && std::isinf(v.get<double>()); }

std::int64_t pedaco(const json& v, std::int64_t minimo, std::int64_t maximo) {
  if (!v.is_number_integer()) return minimo;
  return std::clamp<std::int64_t>(v.get<std::int64_t>(), minimo, maximo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  json lista;
  try {
    lista = nucleo::ler_json_limitado(std::string(reinterpret_cast<const char*>(dados), tamanho));
  } catch (...) {
    return 0;
  }
  if (!lista.is_array()) lista = json::array({lista});

  for (const auto& v : lista) {
    const auto pct = programa::janela_win::opacidade_valida(v);
    if (!pct || (*pct != 70 && (*pct < 30 || *pct > 100))) std::abort();
    if (programa::janela_win::opacidade_valida(v, std::nullopt).value_or(50) < 30) std::abort();
  }

  const std::int64_t esq = pedaco(item(lista, 4), -50000, 50000);
  const std::int64_t topo = pedaco(item(lista, 5), -50000, 50000);
  const std::int64_t dir = esq + pedaco(item(lista, 6), -100, 20000);
  const std::int64_t base = topo + pedaco(item(lista, 7), -100, 20000);
  const json &x = item(lista, 0), &y = item(lista, 1), &w = item(lista, 2), &h = item(lista, 3);
  programa::janela_win::Geometria g;
  try {
    g = programa::janela_win::limitar_geometria(x, y, w, h, esq, topo, dir, base);
  } catch (const std::overflow_error&) {
    if (!infinito(x) && !infinito(y) && !infinito(w) && !infinito(h)) std::abort();
    return 0;
  }
  if (g.w < 1 || g.h < 1) std::abort();
  if (dir > esq && (g.x < esq || g.x + g.w > dir)) std::abort();
  if (base > topo && (g.y < topo || g.y + g.h > base)) std::abort();
  return 0;
}
