// Kept apart from the start-up's folder names: the accepted-list path is a function here.
#include "principal/blocos/busca_blocos.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/partida/partida_programa.hpp"

namespace principal {

std::pair<std::size_t, std::string> dicionario_da_partida(
    const json& cfg, std::shared_ptr<const Dicionario>* tabelas) {
  Dicionario d = build_dictionary(cfg);
  try {
    write_accepted_list(cfg, d.mapping, d.names);
  } catch (...) {
  }
  std::pair<std::size_t, std::string> r{d.mapping.size(), d.origem};
  if (tabelas) *tabelas = std::make_shared<const Dicionario>(std::move(d));
  return r;
}

}  // namespace principal
