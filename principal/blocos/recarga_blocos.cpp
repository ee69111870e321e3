/*
 * Rebuilds the block dictionary and hands it to the installer, on direct request or when the
 * reported version falls into another class than the stored one. The second path stores the new
 * class before it rebuilds.
 */
#include "principal/blocos/recarga_blocos.hpp"

#include "principal/blocos/busca_blocos.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

void recarregar_dicionario(const Json& cfg, const InstalarDicionario& instalar) {
  auto d = std::make_shared<const Dicionario>(build_dictionary(cfg));
  if (instalar) instalar(d);
  try {
    write_accepted_list(cfg, d->mapping, d->names);
  } catch (...) {
    // The list is for people only; the new dictionary stands without it.
  }
  log_blocos("Dicionário de blocos: " + d->origem + ". " + std::to_string(d->mapping.size()) +
             " formas de escrever.");
}

bool definir_versao_mc(const Json& cfg, const Json& versao, const InstalarDicionario& instalar,
                       const VersaoComandos& versao_comandos) {
  const std::string classe = classe_versao_json(versao);
  try {
    if (versao_comandos) versao_comandos(classe);
  } catch (...) {
  }
  // The Commands hook has already been called by now, even for an unchanged class.
  if (mc_versao() == classe) return false;
  definir_mc_versao(classe);
  log_blocos("Minecraft " + classe + ": usando a lista de blocos dessa versão.");
  try {
    recarregar_dicionario(cfg, instalar);
  } catch (...) {
    diario_excecao("lista de blocos da versão");
  }
  // Also reached after a failed rebuild; the class stays stored, so reporting it again returns
  // false above.
  return true;
}

}  // namespace principal
