// Kept apart from the start-up's folder names: the accepted-list path is a function here.
#include "principal/busca_blocos.hpp"
#include "principal/dicionario_blocos.hpp"
#include "principal/leitura_chat.hpp"
#include "principal/partida_programa.hpp"

namespace principal {

std::pair<std::size_t, std::string> dicionario_da_partida(
    const json& cfg, std::shared_ptr<const leitura_chat::Dicionario>* tabelas) {
  Dicionario d = build_dictionary(cfg);
  try {
    write_accepted_list(cfg, d.mapping, d.names);
  } catch (...) {
  }
  if (tabelas) {
    auto t = std::make_shared<leitura_chat::Dicionario>();
    for (const auto& [chave, bid] : d.mapping) t->mapping.inserir(chave, bid);
    for (const auto& [bid, nome] : d.names) t->names.emplace(bid, nome);
    *tabelas = std::move(t);
  }
  return {d.mapping.size(), d.origem};
}

}  // namespace principal
