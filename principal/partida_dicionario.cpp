// Kept apart from the start-up's folder names: the accepted-list path is a function here.
#include "principal/busca_blocos.hpp"
#include "principal/dicionario_blocos.hpp"
#include "principal/partida_programa.hpp"

namespace principal {

std::pair<std::size_t, std::string> dicionario_da_partida(const json& cfg) {
  Dicionario d = build_dictionary(cfg);
  try {
    write_accepted_list(cfg, d.mapping, d.names);
  } catch (...) {
  }
  return {d.mapping.size(), d.origem};
}

}  // namespace principal
