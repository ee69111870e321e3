#include "nucleo/contexto.hpp"

#include <atomic>

namespace nucleo {

namespace {
thread_local Contexto* atual = nullptr;
thread_local Contexto proprio;
}  // namespace

Contexto& contexto_atual() { return atual ? *atual : proprio; }

Contexto copiar_contexto() { return contexto_atual(); }

namespace detalhe {

std::size_t novo_indice_contexto() {
  static std::atomic<std::size_t> proximo{0};
  return proximo++;
}

EscopoContexto::EscopoContexto(Contexto* c) : anterior_(atual) { atual = c; }
EscopoContexto::~EscopoContexto() { atual = anterior_; }

}  // namespace detalhe
}  // namespace nucleo
