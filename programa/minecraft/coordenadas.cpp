#include "programa/minecraft/coordenadas.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace programa::minecraft {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }
char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool letra_palavra(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digito(c) || c == '_';
}

}  // namespace

bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t pular_brancos(std::string_view s, std::size_t i) {
  while (i < s.size() && branco(s[i])) ++i;
  return i;
}

namespace {

// ler_coord, inlined where it is called: the protection reads six coordinates of every fill for
// their end alone, and without the value the reading is a few comparisons.
inline std::size_t ler_coord_em(std::string_view s, std::size_t i, Coord* c) {
  Coord lida;
  if (i < s.size() && (s[i] == '~' || s[i] == '^')) lida.base = s[i++];
  const std::size_t inicio = i;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t digitos = 0;
  while (i < s.size() && digito(s[i])) ++i, ++digitos;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digito(s[i])) ++i, ++digitos;
  }
  if (digitos == 0) {
    // A sign or a point without digits is no number; a lone "~" or "^" is a coordinate.
    if (!(lida.base && i == inicio)) return NADA;
  } else if (c) {
    // Only a caller that reads the value pays for it: the protection only needs where it ends.
    // from_chars reads neither "1." nor ".5" alike everywhere: the number is rebuilt plainly.
    std::string n(s.substr(inicio, i - inicio));
    if (n.back() == '.') n.pop_back();
    const bool negativo = !n.empty() && n.front() == '-';
    if (negativo) n.erase(0, 1);
    if (!n.empty() && n.front() == '.') n.insert(0, "0");
    double v = 0;
    std::from_chars(n.data(), n.data() + n.size(), v);
    lida.valor = negativo ? -v : v;
  }
  if (c) *c = lida;
  return i;
}

}  // namespace

std::size_t ler_coord(std::string_view s, std::size_t i, Coord* c) { return ler_coord_em(s, i, c); }

std::size_t ler_coords(std::string_view s, std::size_t i, int n, std::vector<Coord>* saida, bool ultima_no_fim) {
  for (int k = 0; k < n; ++k) {
    Coord c;
    const std::size_t f = saida ? ler_coord_em(s, i, &c) : ler_coord_em(s, i, nullptr);
    if (f == NADA) return NADA;
    const bool fim_ok = ultima_no_fim && k == n - 1 && f == s.size();
    if (!fim_ok && (f >= s.size() || !branco(s[f]))) return NADA;
    if (saida) saida->push_back(c);
    i = pular_brancos(s, f);
  }
  return i;
}

void cada_palavra(std::string_view s, std::string_view w, bool ignorar_caixa,
                  const std::function<void(std::size_t, std::size_t)>& f) {
  if (w.empty() || s.size() <= w.size()) return;
  // Every command sent passes here several times: the scan jumps from one place the word's first
  // letter stands to the next (either case when case is ignored) instead of comparing at every
  // character. A word starts before `fim`: a blank must follow it.
  const std::size_t fim = s.size() - w.size();
  auto proxima = [&](char c, std::size_t de) {
    const void* p = std::memchr(s.data() + de, c, fim - de);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s.data()) : fim;
  };
  const char a = w.front();
  const char A = ignorar_caixa && a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a;
  std::size_t em_a = proxima(a, 0), em_A = A != a ? proxima(A, 0) : fim;
  for (;;) {
    const std::size_t i = std::min(em_a, em_A);
    if (i >= fim) return;
    if (i == em_a) em_a = proxima(a, i + 1);
    else em_A = proxima(A, i + 1);
    if (i > 0 && letra_palavra(s[i - 1])) continue;
    bool igual = true;
    for (std::size_t k = 0; k < w.size() && igual; ++k)
      igual = ignorar_caixa ? minuscula(s[i + k]) == w[k] : s[i + k] == w[k];
    if (igual && branco(s[i + w.size()])) f(i, pular_brancos(s, i + w.size()));
  }
}

std::size_t palavra(std::string_view s, std::size_t i, std::string_view w) {
  if (i > s.size() || s.size() - i < w.size()) return NADA;
  for (std::size_t k = 0; k < w.size(); ++k)
    if (minuscula(s[i + k]) != w[k]) return NADA;
  const std::size_t f = i + w.size();
  return f == s.size() || branco(s[f]) ? f : NADA;
}

}  // namespace programa::minecraft
