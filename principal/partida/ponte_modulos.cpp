#include "principal/partida/ponte_modulos.hpp"

#include "nucleo/laco.hpp"
#include "nucleo/texto.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/tipo_excecao.hpp"

namespace principal {

using json = nlohmann::ordered_json;

std::pair<bool, json> painel_modulo_post(const ApiPostModulos& registro,
                                         const std::string& id_modulo, const std::string& caminho,
                                         const json& corpo, double espera) {
  if (!registro) return {false, "os módulos não estão carregados"};
  diario("PAINEL", "pedido ao módulo " + id_modulo + ": " + caminho);
  std::optional<json> resposta;
  try {
    resposta = nucleo::no_loop([registro, id_modulo, caminho, corpo] {
      return registro(id_modulo, caminho, corpo);
    }, espera);
  } catch (const nucleo::TempoEsgotado&) {
    return {false, "demorou demais para responder"};
  } catch (const std::exception&) {
    std::string msg = nucleo::cortar(tipo_e_texto_atual(), 200);
    diario_excecao("pedido do painel ao módulo " + id_modulo);
    return {false, msg};
  }
  if (resposta && resposta->is_object()) return {true, *resposta};
  return {false, "esse módulo está desligado ou não tem essa função"};
}

}  // namespace principal
