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

}  // namespace principal::provisorio
