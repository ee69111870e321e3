#include "nucleo/sincronia.hpp"

#include <algorithm>

namespace nucleo {

namespace detalhe {

awaitable<void> ListaEspera::entrar() {
  auto fila = fila_;
  Registrar registrar = [fila](const std::shared_ptr<Espera>& w) {
    fila->push_back(w);
    w->ao_cancelar = [fila, fraca = std::weak_ptr<Espera>(w)] {
      auto p = fraca.lock();
      fila->erase(std::remove(fila->begin(), fila->end(), p), fila->end());
    };
  };
  co_await suspender(std::move(registrar));
}

bool ListaEspera::acordar_primeiro() {
  if (fila_->empty()) return false;
  auto w = std::move(fila_->front());
  fila_->pop_front();
  w->concluir();
  return true;
}

void ListaEspera::acordar_todos() {
  while (acordar_primeiro()) {
  }
}

}  // namespace detalhe

awaitable<void> Semaforo::adquirir() {
  if (tentar_adquirir()) co_return;
  co_await fila_.entrar();  // woken with the permit handed over
}

bool Semaforo::tentar_adquirir() {
  if (livres_ == 0 || !fila_.vazia()) return false;
  --livres_;
  return true;
}

void Semaforo::soltar() {
  if (!fila_.acordar_primeiro()) ++livres_;
}

awaitable<Trava::Posse> Trava::trancar() {
  co_await adquirir();
  co_return Posse(this);
}

awaitable<void> Evento::esperar() {
  if (definido_) co_return;
  co_await fila_.entrar();
}

void Evento::definir() {
  definido_ = true;
  fila_.acordar_todos();
}

}  // namespace nucleo
