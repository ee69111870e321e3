// One line per module. A new module: its folder under modulos/ with a `definicao()`, then its
// include and its line here (the registry sorts the names itself).
#include "modulos/tabela.hpp"

#include "modulos/acoes_plat/acoes_plat.hpp"
#include "modulos/aleatorio/aleatorio.hpp"
#include "modulos/atualizacao/atualizacao.hpp"
#include "modulos/bedrock/bedrock.hpp"
#include "modulos/blocos/blocos.hpp"
#include "modulos/chat/chat.hpp"
#include "modulos/comandos/comandos.hpp"
#include "modulos/drops/drops.hpp"
#include "modulos/eventos_plat/eventos_plat.hpp"
#include "modulos/flutuante/flutuante.hpp"
#include "modulos/kits/kits.hpp"
#include "modulos/mod_tikfinity/mod_tikfinity.hpp"
#include "modulos/mortes/mortes.hpp"
#include "modulos/mundo_automatico/mundo_automatico.hpp"
#include "modulos/overlays/overlays.hpp"
#include "modulos/protecao/protecao.hpp"
#include "modulos/sons/sons.hpp"
#include "modulos/streamerbot/streamerbot.hpp"
#include "modulos/telinha/telinha.hpp"
#include "modulos/tempos/tempos.hpp"

namespace modulos {

const std::vector<Definicao>& tabela_modulos() {
  static const std::vector<Definicao> tabela = {
      acoes_plat::definicao(),
      aleatorio::definicao(),
      atualizacao::definicao(),
      bedrock::definicao(),
      blocos::definicao(),
      chat::definicao(),
      comandos::definicao(),
      drops::definicao(),
      eventos_plat::definicao(),
      flutuante::definicao(),
      kits::definicao(),
      mod_tikfinity::definicao(),
      mortes::definicao(),
      mundo_automatico::definicao(),
      overlays::definicao(),
      protecao::definicao(),
      sons::definicao(),
      streamerbot::definicao(),
      telinha::definicao(),
      tempos::definicao(),
  };
  return tabela;
}

}  // namespace modulos
