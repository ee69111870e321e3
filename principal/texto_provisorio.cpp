// Temporary text rules; see the header.
#include "principal/texto_provisorio.hpp"

#include "nucleo/texto.hpp"

namespace principal::provisorio {

std::string norm(std::string_view s) {
  std::string r;
  bool branco = false;
  for (char32_t c : nucleo::decodificar(nucleo::minusculas(nucleo::sem_acentos(s)))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (branco && !r.empty()) r += ' ';
      branco = false;
      r += static_cast<char>(c);
    } else {
      branco = true;
    }
  }
  return r;
}

std::string clean_nick(std::string_view s) {
  std::string r;
  std::size_t n = 0;
  for (char32_t c : nucleo::decodificar(s)) {
    if (!nucleo::eh_imprimivel(c)) continue;
    if (++n > 24) break;
    nucleo::anexar_utf8(r, c);
  }
  return r.empty() ? std::string("algu\xC3\xA9m") : r;
}

}  // namespace principal::provisorio
