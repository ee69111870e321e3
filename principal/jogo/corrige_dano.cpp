#include "principal/jogo/corrige_dano.hpp"

#include "nucleo/texto.hpp"
#include "nucleo/regex.hpp"

namespace principal {

namespace {

const nucleo::Regex& DANO_RE() {
  static const nucleo::Regex re(R"(\bdamage\s+(@[ea])(?=[\s\[]))");
  return re;
}

const nucleo::Regex& LIMITE_RE() {
  static const nucleo::Regex re(R"((^|,)\s*limit\s*=)");
  return re;
}

// Position of the "]" that closes the "[" at `abre`, skipping quoted text; npos when unclosed.
std::size_t fecha_colchete(std::string_view s, std::size_t abre) {
  int fundo = 0;
  char aspa = 0;
  for (std::size_t i = abre; i < s.size(); ++i) {
    char c = s[i];
    if (aspa) {
      if (c == '\\')
        ++i;
      else if (c == aspa)
        aspa = 0;
    } else if (c == '"' || c == '\'') {
      aspa = c;
    } else if (c == '[') {
      ++fundo;
    } else if (c == ']') {
      if (--fundo == 0) return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string corrige_dano(std::string linha) {
  // Nearly every command has no "damage" in it: it goes back as it came, without a copy.
  if (linha.find("damage") == std::string::npos) return linha;
  const std::string_view cmd = linha;
  std::string out;
  std::size_t copiado = 0;
  for (const nucleo::Casamento& m : DANO_RE().finditer(cmd)) {
    if (m.inicio() < copiado) continue;  // inside the brackets of a selector already rewritten
    const std::size_t fim_sel = m.fim(1);
    if (fim_sel < cmd.size() && cmd[fim_sel] == '[') {
      std::size_t fecha = fecha_colchete(cmd, fim_sel);
      if (fecha == std::string_view::npos) continue;
      std::string_view dentro = cmd.substr(fim_sel + 1, fecha - fim_sel - 1);
      if (LIMITE_RE().encontra(dentro)) continue;
      out.append(cmd.substr(copiado, fim_sel - copiado));
      out += "[";
      if (!nucleo::strip(dentro).empty()) {
        out.append(dentro);
        out += ",";
      }
      out += "limit=1]";
      copiado = fecha + 1;
    } else {
      out.append(cmd.substr(copiado, fim_sel - copiado));
      out += "[limit=1]";
      copiado = fim_sel;
    }
  }
  out.append(cmd.substr(copiado));
  return out;
}

}  // namespace principal
