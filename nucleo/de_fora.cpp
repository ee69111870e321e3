/*
 * Wraps outside text in an opening and a closing mark built from a random key, and takes marked
 * lines apart again. One walker splits a line at the marks and hands each piece, with its depth,
 * to a callback; stripping, hiding and rewriting differ only in that callback. The key and both
 * marks are made on first use and then stay fixed for the process.
 */
#include "nucleo/de_fora.hpp"

#include <random>

namespace nucleo {
namespace {
// U+E000, then the process's key and the side of the mark.
constexpr std::string_view PRIVADO = "\xEE\x80\x80";
constexpr std::size_t CHAVE = 10;

const std::string& chave() {
  static const std::string k = [] {
    std::random_device rd;
    std::string s;
    for (std::size_t i = 0; i < CHAVE; ++i) s.push_back(static_cast<char>('a' + rd() % 26));
    return s;
  }();
  return k;
}

const std::string& abre() {
  static const std::string m = std::string(PRIVADO) + chave() + "<";
  return m;
}
const std::string& fecha() {
  static const std::string m = std::string(PRIVADO) + chave() + ">";
  return m;
}

// Walks the line: `pedaco(fundo, s)` gets every piece between marks with the depth it sits at.
template <class F>
void percorrer(std::string_view l, F&& pedaco) {
  const std::string &a = abre(), &f = fecha();
  int fundo = 0;
  std::size_t i = 0;
  while (i < l.size()) {
    const std::size_t p = l.find(PRIVADO, i);
    if (p == std::string_view::npos) break;
    const std::string_view daqui = l.substr(p);
    const bool e_abre = daqui.substr(0, a.size()) == a, e_fecha = daqui.substr(0, f.size()) == f;
    if (!e_abre && !e_fecha) {
      // The same character written by someone else: plain text.
      pedaco(fundo, l.substr(i, p + PRIVADO.size() - i));
      i = p + PRIVADO.size();
      continue;
    }
    pedaco(fundo, l.substr(i, p - i));
    if (e_abre) ++fundo;
    else if (fundo > 0) --fundo;
    // Both marks have the same length, so a.size() also steps over a closing one.
    i = p + a.size();
  }
  pedaco(fundo, l.substr(i));
}
}  // namespace

std::string de_fora(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 2 * abre().size());
  r += abre();
  if (tem_de_fora(texto)) r += sem_marcas_de_fora(texto);
  else r += texto;
  r += fecha();
  return r;
}

bool tem_de_fora(std::string_view linha) {
  for (std::size_t p = linha.find(PRIVADO); p != std::string_view::npos; p = linha.find(PRIVADO, p + 1))
    if (linha.substr(p + PRIVADO.size(), CHAVE) == chave()) return true;
  return false;
}

std::string sem_marcas_de_fora(std::string_view linha) {
  std::string r;
  r.reserve(linha.size());
  percorrer(linha, [&](int, std::string_view s) { r += s; });
  return r;
}

std::string palavras_do_programa(std::string_view linha) {
  std::string r;
  r.reserve(linha.size());
  int antes = 0;
  percorrer(linha, [&](int fundo, std::string_view s) {
    // Depth 0 is the program's own text. The ellipsis is added only on leaving it, so nested marks
    // give one, while two marked texts side by side give two: the walker reports the empty piece
    // between them at depth 0.
    if (fundo == 0) r += s;
    else if (antes == 0) r += "\xE2\x80\xA6";
    antes = fundo;
  });
  return r;
}

std::string por_trecho(std::string_view linha, const std::function<std::string(std::string_view)>& f) {
  std::string r, programa, fora;
  r.reserve(linha.size() + 2 * abre().size());
  int antes = 0;
  auto soltar = [&](int de) {
    if (de == 0) {
      r += f(programa);
      programa.clear();
    } else {
      r += abre();
      r += f(fora);
      r += fecha();
      fora.clear();
    }
  };
  percorrer(linha, [&](int fundo, std::string_view s) {
    // Pieces on the same side are gathered until the side changes, so f gets a nested text whole,
    // in one call.
    if ((antes > 0) != (fundo > 0)) soltar(antes);
    (fundo > 0 ? fora : programa) += s;
    antes = fundo;
  });
  // Flushes the last side; a text whose closing mark was cut off gets one here.
  soltar(antes);
  return r;
}

}  // namespace nucleo
