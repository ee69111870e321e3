// Apart from painel_programa.cpp: the block search's header and the folders' header name one
// path alike.
#include "principal/ao_vivo/estrada_ao_vivo.hpp"
#include "principal/blocos/busca_blocos.hpp"
#include "principal/config/config.hpp"
#include "principal/partida/painel_programa.hpp"
#include "principal/rodada/leitura_chat.hpp"
#include "principal/rodada/state.hpp"

#include "principal/partida/partida_programa.hpp"

namespace principal {

JsonPainel painel_blocos_buscar(const std::string& q) {
  auto dic = estrada_do_programa().state().dicionario();
  auto idiomas = nomes_idiomas();
  return blocos_buscar(*CFG().ler(), dic ? dic->names : TabelaNomes{}, idiomas ? *idiomas : NomesPorIdioma{}, q);
}

}  // namespace principal
