// One line per module. A new module: its folder under modulos/ with a `definicao()`, then its
// include and its line here (the registry sorts the names itself).
#include "modulos/tabela.hpp"

#include "modulos/acoes_plat/acoes_plat.hpp"
#include "modulos/aleatorio/aleatorio.hpp"
#include "modulos/bedrock/bedrock.hpp"
#include "modulos/blocos/blocos.hpp"
#include "modulos/chat/chat.hpp"
#include "modulos/comandos/comandos.hpp"
#include "modulos/drops/drops.hpp"
#include "modulos/eventos_plat/eventos_plat.hpp"
#include "modulos/streamerbot/streamerbot.hpp"

namespace modulos {

const std::vector<Definicao>& tabela_modulos() {
  static const std::vector<Definicao> tabela = {
      acoes_plat::definicao(),
      aleatorio::definicao(),
      bedrock::definicao(),
      blocos::definicao(),
      chat::definicao(),
      comandos::definicao(),
      drops::definicao(),
      eventos_plat::definicao(),
      streamerbot::definicao(),
  };
  return tabela;
}

}  // namespace modulos
