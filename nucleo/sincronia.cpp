#include "nucleo/sincronia.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "nucleo/reunir.hpp"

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

namespace {

// What the workers of one reunir_limitado share.
struct Rodada {
  std::size_t total = 0;
  std::size_t proximo = 0;
  FabricaItem fazer;
  bool parar = false;  // the caller was stopped: no item is taken any more
  std::size_t primeira_falha = 0;
  std::exception_ptr falha;  // the failure of the lowest item that failed
};

// One of the `maximo` slots: takes the next item, in order, as soon as its own ends. One task per
// slot instead of one per item (a request has ~120 fills, and a task's setup cost as much as a
// fill's own work on the loop).
awaitable<void> trabalhador(std::shared_ptr<Rodada> r) {
  while (!r->parar && r->proximo < r->total) {
    const std::size_t i = r->proximo++;
    try {
      auto item = r->fazer(i);
      co_await std::move(item);
    } catch (...) {
      if (r->parar) throw;
      if (!r->falha || i < r->primeira_falha) {
        r->primeira_falha = i;
        r->falha = std::current_exception();
      }
    }
  }
}

}  // namespace

awaitable<void> reunir_limitado(std::size_t maximo, std::size_t total, FabricaItem fazer) {
  auto r = std::make_shared<Rodada>();
  r->total = total;
  r->fazer = std::move(fazer);
  const std::size_t n = std::min(std::max<std::size_t>(1, maximo), total);
  std::vector<Tarefa> trabalhadores;
  trabalhadores.reserve(n);
  std::exception_ptr cancelado;
  try {
    for (std::size_t k = 0; k < n; ++k) trabalhadores.push_back(spawn(trabalhador(r)));
    for (auto& t : trabalhadores) {
      auto fim = t.aguardar_fim();
      co_await std::move(fim);
    }
  } catch (...) {
    cancelado = std::current_exception();
  }
  if (cancelado) {
    r->parar = true;
    for (auto& t : trabalhadores) t.cancelar();
    for (auto& t : trabalhadores) {
      auto fim = t.aguardar_fim();
      co_await std::move(fim);
    }
    std::rethrow_exception(cancelado);
  }
  if (r->falha) std::rethrow_exception(r->falha);
  // A slot cancelled from elsewhere (all tasks stopped) before it took an item.
  for (auto& t : trabalhadores)
    if (t.falha()) std::rethrow_exception(t.falha());
}

}  // namespace nucleo
