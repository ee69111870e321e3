// A text as a peer that does not write UTF-8 sends it: UTF-16 in either byte order, with or
// without its byte-order mark, or Latin-1.
#pragma once
#include <string>
#include <string_view>

#include "nucleo/texto.hpp"

namespace apoio {

enum class Ordem { le, be };

inline std::string utf16(std::string_view utf8, Ordem ordem, bool marca) {
  std::string r;
  const auto unidade = [&](char32_t u) {
    const char alto = static_cast<char>((u >> 8) & 0xFF), baixo = static_cast<char>(u & 0xFF);
    if (ordem == Ordem::le) r += baixo, r += alto;
    else r += alto, r += baixo;
  };
  if (marca) unidade(0xFEFF);
  for (char32_t c : nucleo::decodificar(utf8)) {
    if (c < 0x10000) {
      unidade(c);
    } else {
      unidade(0xD800 + ((c - 0x10000) >> 10));
      unidade(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return r;
}

// Only for texts within Latin-1.
inline std::string latin1(std::string_view utf8) {
  std::string r;
  for (char32_t c : nucleo::decodificar(utf8)) r += static_cast<char>(c);
  return r;
}

// Windows-1252: Latin-1 plus its quotes, dashes and the euro sign at 0x80-0x9F.
inline std::string windows1252(std::string_view utf8) {
  std::string r;
  for (char32_t c : nucleo::decodificar(utf8)) {
    switch (c) {
      case U'€': r += '\x80'; break;
      case U'…': r += '\x85'; break;
      case U'‘': r += '\x91'; break;
      case U'’': r += '\x92'; break;
      case U'“': r += '\x93'; break;
      case U'”': r += '\x94'; break;
      case U'–': r += '\x96'; break;
      case U'—': r += '\x97'; break;
      default: r += static_cast<char>(c);
    }
  }
  return r;
}

}  // namespace apoio
