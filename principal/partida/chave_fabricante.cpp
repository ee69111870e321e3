#include "principal/partida/chave_fabricante.hpp"

#include "programa/atualizacao/chave.hpp"

#ifndef VANTIRO_CHAVE_ATUALIZACAO
#error "a compilação define VANTIRO_CHAVE_ATUALIZACAO (vazia: nenhuma atualização é aceita)"
#endif

namespace principal {

std::string chave_publica_da_compilacao() {
  static const std::string chave = programa::atualizacao::chave_de_hex(VANTIRO_CHAVE_ATUALIZACAO);
  return chave;
}

}  // namespace principal
