// The block-request queue: first in, first out, except that an item put with priority goes ahead of
// every plain item and stays behind the priority items already waiting (two FIFO runs back to back).
#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>

namespace principal {

struct FilaVazia : std::runtime_error {
  FilaVazia() : std::runtime_error("fila vazia") {}
};
struct FilaCheia : std::runtime_error {
  FilaCheia() : std::runtime_error("fila cheia") {}
};

template <class T>
class FilaComPrioridade {
 public:
  // `capacidade` 0 means unbounded (the run's block queue is unbounded; the intake caps it).
  explicit FilaComPrioridade(std::size_t capacidade = 0) : capacidade_(capacidade) {}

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
    if (ao_por_) ao_por_();
  }

  T get_nowait() {
    if (fila_.empty()) throw FilaVazia();
    return _get();
  }

  std::size_t qsize() const { return fila_.size(); }
  bool empty() const { return fila_.empty(); }
  std::size_t capacidade() const { return capacidade_; }
  // Head to tail, without removing anything (the panel lists the waiting requests this way).
  const std::deque<T>& itens() const { return fila_; }
  std::size_t n_prio() const { return n_prio_; }

  // Called after every put: the loop side uses it to wake the consumer that has waited longest.
  template <class F>
  void ao_por(F&& f) {
    ao_por_ = std::forward<F>(f);
  }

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
  std::function<void()> ao_por_;
};

}  // namespace principal
