// Reading the coordinates and command words of a game command line the way the game reads them:
// "5", "-1.5", ".5", "1.", each with an optional "~" (relative) or "^" (local) in front, or the lone
// sign. Byte-level and linear, for any text.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace programa::minecraft {

inline constexpr std::size_t NADA = std::string_view::npos;

bool branco(char c);
std::size_t pular_brancos(std::string_view s, std::size_t i);

struct Coord {
  char base = 0;  // 0 (absolute), '~' or '^'
  double valor = 0;
};

// One coordinate at `i`: its end, or NADA.
std::size_t ler_coord(std::string_view s, std::size_t i, Coord* c = nullptr);
// `n` coordinates from `i`, each followed by at least one blank (the last one too unless
// `ultima_no_fim`, which also lets it end the text). The position after the blanks of the last
// one, or NADA.
std::size_t ler_coords(std::string_view s, std::size_t i, int n, std::vector<Coord>* saida = nullptr,
                       bool ultima_no_fim = false);

// Each place where `w` stands as a command word (not glued to a letter, digit or "_" before it, a
// blank after it): f(start of the word, first character after its blanks).
void cada_palavra(std::string_view s, std::string_view w, bool ignorar_caixa,
                  const std::function<void(std::size_t, std::size_t)>& f);

// The word `w` (any case) at `i`, followed by a blank or the end: its end, or NADA.
std::size_t palavra(std::string_view s, std::size_t i, std::string_view w);

}  // namespace programa::minecraft
