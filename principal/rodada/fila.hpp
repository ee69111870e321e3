// The block-request queue: first in, first out, except that an item put with priority goes ahead of
// every plain item and stays behind the priority items already waiting (two FIFO runs back to back).
//
//   FilaComPrioridade<PedidoBloco> fila;
//   std::size_t pos = fila.put_nowait_prioridade(p, seguidor);   // 1 = next one out
//   PedidoBloco p = co_await fila.get();                         // waits while empty
//
// A put wakes the getter that has waited longest and sets an item aside for it, so a getter that
// arrives later, or get_nowait, never takes it first. A getter cancelled while it waits leaves
// without taking anything; one already woken when the cancellation came still gets its item (and
// sees the cancellation at its next wait). Loop thread only.
#pragma once
#include <cstddef>
#include <deque>
#include <utility>

#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

using nucleo::FilaCheia;
using nucleo::FilaVazia;

template <class T>
class FilaComPrioridade {
 public:
  // `capacidade` 0 means unbounded (the run's block queue is unbounded; the intake caps it).
  explicit FilaComPrioridade(std::size_t capacidade = 0) : capacidade_(capacidade), livres_(0) {}
  FilaComPrioridade(const FilaComPrioridade&) = delete;
  FilaComPrioridade& operator=(const FilaComPrioridade&) = delete;

  // Puts at once and answers the item's 1-based position (1 = next one out).
  std::size_t put_nowait_prioridade(T item, bool prioridade) {
    prio_agora_ = prioridade;
    try {
      put_nowait(std::move(item));
    } catch (...) {
      prio_agora_ = false;
      throw;
    }
    prio_agora_ = false;
    return prioridade ? n_prio_ : fila_.size();
  }

  void put_nowait(T item) {
    if (capacidade_ > 0 && fila_.size() >= capacidade_) throw FilaCheia();
    _put(std::move(item));
    livres_.soltar();  // hands the item's permit to the oldest getter, if one waits
  }

  // The head, waiting while nothing is free.
  nucleo::awaitable<T> get() {
    co_await livres_.adquirir();
    co_return _get();
  }

  // The head at once; FilaVazia when every waiting item is already set aside for a woken getter.
  T get_nowait() {
    if (!livres_.tentar_adquirir()) throw FilaVazia();
    return _get();
  }

  // Every waiting item, those set aside for a woken getter included.
  std::size_t qsize() const { return fila_.size(); }
  bool empty() const { return fila_.empty(); }
  std::size_t capacidade() const { return capacidade_; }
  // Head to tail, without removing anything (the panel lists the waiting requests this way).
  const std::deque<T>& itens() const { return fila_; }
  std::size_t n_prio() const { return n_prio_; }
  // Getters suspended in get().
  std::size_t esperando() const { return livres_.esperando(); }

 private:
  void _put(T item) {
    if (!prio_agora_) {
      fila_.push_back(std::move(item));
      return;
    }
    std::size_t pos = n_prio_ < fila_.size() ? n_prio_ : fila_.size();
    fila_.insert(fila_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
    n_prio_ = pos + 1;
  }

  T _get() {
    if (n_prio_ > 0) --n_prio_;
    T item = std::move(fila_.front());
    fila_.pop_front();
    return item;
  }

  std::size_t capacidade_;
  std::deque<T> fila_;
  std::size_t n_prio_ = 0;
  bool prio_agora_ = false;
  // One permit per waiting item not yet set aside; waiting getters queue here in arrival order.
  nucleo::Semaforo livres_;
};

}  // namespace principal
