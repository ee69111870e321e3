// How the finder's records print in a failed check.
#pragma once
#include <ostream>

#include "programa/pc/programas_pc.hpp"

namespace programa::programas_pc {

inline void PrintTo(const Ficha& f, std::ostream* os) {
  *os << "{achado " << f.achado << ", versao '" << f.versao << "', pasta '" << f.pasta << "', rodando " << f.rodando
      << ", como '" << f.como << "'}";
}

inline void PrintTo(const Instalado& i, std::ostream* os) {
  *os << "{nome '" << i.nome << "', versao '" << i.versao << "', pasta '" << i.pasta << "'}";
}

inline void PrintTo(const Raiz& r, std::ostream* os) { *os << "{'" << r.pasta << "', " << r.prof << "}"; }

}  // namespace programa::programas_pc
