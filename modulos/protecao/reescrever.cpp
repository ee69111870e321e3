#include "modulos/protecao/reescrever.hpp"

#include <algorithm>

#include "modulos/protecao/pacote.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace modulos::protecao {

namespace {

// One coordinate. Atomic and with one way only to read a run of digits ("12.5" or ".5", never a split
// of "125"): a long run no longer makes the engine try every split of every coordinate and give up.
const std::string COORD = R"((?>[~^]?-?(?:\d+(?:\.\d+)?|\.\d+)|[~^]))";

struct Padroes {
  nucleo::Regex fill_filtro{R"(\bfill\s+((?:)" + COORD +
                                R"(\s+){6})((?:minecraft:)?[a-z0-9_]+)\S*\s+replace\s+(?:minecraft:)?([a-z0-9_]+)\s*$)",
                            nucleo::Regex::IGNORAR_CAIXA};
  nucleo::Regex fill{R"(\bfill\s+((?:)" + COORD +
                         R"(\s+){6})((?:minecraft:)?[a-z0-9_]+(?:\[[^\]]*\])?(?:\{.*?\})?)(\s+(?:replace|destroy)\s*)?$)",
                     nucleo::Regex::IGNORAR_CAIXA};
  nucleo::Regex setblock{R"(\bsetblock\s+()" + COORD + R"(\s+)" + COORD + R"(\s+)" + COORD + R"()\s+)"};
};

// Compiled once, on first use (the module's creation makes that call).
const Padroes& padroes() {
  static const Padroes p;
  return p;
}

std::string sem_namespace(std::string s) {
  for (std::size_t p; (p = s.find("minecraft:")) != std::string::npos;) s.erase(p, 10);
  return s;
}

// Lower case of ASCII letters only: ids and the namespace are ASCII.
std::string minusculo(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string reescrever(std::string_view cmd) {
  const std::string s(cmd);
  const Padroes& p = padroes();

  if (auto m = p.fill_filtro.search(s)) {
    const std::string filtro = minusculo(m->grupo(3));
    if (na_lista(PROTEGIDOS, filtro)) {
      const std::string b = sem_namespace(minusculo(m->grupo(2)));
      if (!na_lista(AR, b) || na_lista(PORTAL, filtro))
        return s.substr(0, m->inicio(3)) + "structure_void" + s.substr(m->fim(3));
      // Air over bedrock may open the floor to the void: left to the next rules, which keep it.
    }
  }
  if (auto m = p.fill.search(s)) {
    std::string b = minusculo(m->grupo(2));
    b = b.substr(0, b.find('['));
    b = b.substr(0, b.find('{'));
    b = sem_namespace(b);
    const char* filtro = na_lista(AR, b) ? "#qzv:sem_portal" : "#qzv:trocavel";
    return s.substr(0, m->inicio()) + "fill " + m->grupo(1) + m->grupo(2) + " replace " + filtro;
  }
  if (auto m = p.setblock.search(s); m && s.find("#qzv:protegido") == std::string::npos)
    return s.substr(0, m->inicio()) + "execute unless block " + m->grupo(1) + " #qzv:protegido run " +
           s.substr(m->inicio());
  return s;
}

}  // namespace modulos::protecao
