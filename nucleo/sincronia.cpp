#include "nucleo/sincronia.hpp"

#include <algorithm>
#include <exception>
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

// Runs one item of reunir_limitado and gives its slot back, whatever the outcome.
awaitable<void> com_vaga(awaitable<void> item, std::shared_ptr<Semaforo> vagas) {
  struct Soltar {
    Semaforo& s;
    ~Soltar() { s.soltar(); }
  } soltar{*vagas};
  co_await std::move(item);
}

}  // namespace

awaitable<void> reunir_limitado(std::size_t maximo, std::size_t total, FabricaItem fazer) {
  auto vagas = std::make_shared<Semaforo>(std::max<std::size_t>(1, maximo));
  std::vector<Tarefa> filhas;
  filhas.reserve(total);
  std::exception_ptr cancelado;
  try {
    for (std::size_t i = 0; i < total; ++i) {
      auto vaga = vagas->adquirir();
      co_await std::move(vaga);
      // A free slot does not suspend: a stop asked meanwhile is taken here.
      auto ponto = ponto_de_cancelamento();
      co_await std::move(ponto);
      filhas.push_back(spawn(com_vaga(fazer(i), vagas)));
    }
    for (auto& f : filhas) {
      auto fim = f.aguardar_fim();
      co_await std::move(fim);
    }
  } catch (...) {
    cancelado = std::current_exception();
  }
  if (cancelado) {
    for (auto& f : filhas) f.cancelar();
    for (auto& f : filhas) {
      auto fim = f.aguardar_fim();
      co_await std::move(fim);
    }
    std::rethrow_exception(cancelado);
  }
  for (auto& f : filhas)
    if (f.falha()) std::rethrow_exception(f.falha());
}

}  // namespace nucleo
