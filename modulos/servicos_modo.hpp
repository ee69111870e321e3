// The two services of a module chat mode, as the chat intake reaches them: "<modo>_entender" reads
// a comment, "<modo>_enfileirar" queues a viewer's choice. A mode module puts both into the context
// with exactly these signatures; a lookup with another signature finds nothing.
//
//   ctx.servicos.por<AssinaturaEntender>("drops_entender", [this](const std::string& t) { ... });
#pragma once
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace modulos {

// What a mode made of a comment. `escolha` null or empty: not a request, and `detalhe` holds the
// reason (a reason holding " proibido (" is shown to the viewer as a refusal). Otherwise
// `escolha`/`detalhe` are the mode's own pair (Drops: item and amount) and `nome` the text shown.
struct Entendido {
  nlohmann::ordered_json escolha;
  nlohmann::ordered_json detalhe;
  std::string nome;
};

using AssinaturaEntender = Entendido(const std::string& texto);
// (true, position in line from 1) or (false, the reason).
using AssinaturaEnfileirar = std::pair<bool, nlohmann::ordered_json>(
    const std::string& user, const std::string& nick, const nlohmann::ordered_json& escolha,
    const nlohmann::ordered_json& detalhe, const std::string& nome, bool prioridade);

}  // namespace modulos
