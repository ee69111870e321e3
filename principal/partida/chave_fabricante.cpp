#include "principal/partida/chave_fabricante.hpp"

#include "programa/atualizacao/chave.hpp"

#include <cstdlib>

#ifndef VANTIRO_CHAVE_ATUALIZACAO
#error "a compilação define VANTIRO_CHAVE_ATUALIZACAO (vazia: nenhuma atualização é aceita)"
#endif

namespace principal {

std::string chave_publica_da_compilacao() {
#ifdef VANTIRO_REDE_TESTE
  // A test signs its packages with a key pair of its own, made when it runs.
  if (const char* v = std::getenv("QZV_CHAVE_ATUALIZACAO"); v && *v) return programa::atualizacao::chave_de_hex(v);
#endif
  static const std::string chave = programa::atualizacao::chave_de_hex(VANTIRO_CHAVE_ATUALIZACAO);
  return chave;
}

}  // namespace principal
