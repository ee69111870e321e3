// Loop-side lock, semaphore, event and queue, with asyncio's order: waiters are served first come,
// first served, and a released lock or a put item goes straight to the oldest waiter.
//
//   nucleo::Trava trava;
//   { auto posse = co_await trava.trancar(); ... }     // released at the end of the scope
//   co_await trava.adquirir(); ...; trava.soltar();    // the same by hand
//
//   nucleo::Semaforo sem(2);   co_await sem.adquirir(); ... sem.soltar();
//   nucleo::Evento inicio;     co_await inicio.esperar();   inicio.definir();   inicio.limpar();
//   nucleo::Fila<int> fila(100);  co_await fila.put(1);  int v = co_await fila.get();
//   fila.put_nowait(2);  // nucleo::FilaCheia when full;  get_nowait(): nucleo::FilaVazia when empty
//
// A task cancelled while it waits leaves the line without taking anything (a lock, a permit, an
// item). One that was already served when the cancellation came keeps what it got and sees the
// cancellation at its next wait. Everything here is used on the loop's thread only.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "nucleo/espera.hpp"
#include "nucleo/tarefas.hpp"

namespace nucleo {

class FilaCheia : public std::runtime_error {
 public:
  FilaCheia() : std::runtime_error("fila cheia") {}
};

class FilaVazia : public std::runtime_error {
 public:
  FilaVazia() : std::runtime_error("fila vazia") {}
};

namespace detalhe {
// Waiters in arrival order.
class ListaEspera {
 public:
  // Suspends the task at the end of the line until acordar_primeiro() reaches it.
  awaitable<void> entrar();
  // Wakes the oldest waiter; false when nobody waits.
  bool acordar_primeiro();
  void acordar_todos();
  bool vazia() const { return fila_->empty(); }
  std::size_t tamanho() const { return fila_->size(); }

 private:
  std::shared_ptr<std::deque<std::shared_ptr<Espera>>> fila_ = std::make_shared<std::deque<std::shared_ptr<Espera>>>();
};
}  // namespace detalhe

class Semaforo {
 public:
  explicit Semaforo(std::size_t valor = 1) : livres_(valor) {}
  Semaforo(const Semaforo&) = delete;
  Semaforo& operator=(const Semaforo&) = delete;
  awaitable<void> adquirir();
  // Takes a permit when one is free and nobody waits.
  bool tentar_adquirir();
  void soltar();
  bool travado() const { return livres_ == 0; }
  std::size_t livres() const { return livres_; }
  std::size_t esperando() const { return fila_.tamanho(); }

 private:
  std::size_t livres_;
  detalhe::ListaEspera fila_;
};

class Trava {
 public:
  // Owns the lock until destroyed (or soltar()).
  class Posse {
   public:
    Posse() = default;
    explicit Posse(Trava* t) : t_(t) {}
    Posse(Posse&& o) noexcept : t_(std::exchange(o.t_, nullptr)) {}
    Posse& operator=(Posse&& o) noexcept {
      if (this != &o) {
        soltar();
        t_ = std::exchange(o.t_, nullptr);
      }
      return *this;
    }
    ~Posse() { soltar(); }
    void soltar() {
      if (t_) std::exchange(t_, nullptr)->soltar();
    }

   private:
    Trava* t_ = nullptr;
  };

  Trava() = default;
  awaitable<void> adquirir() { return sem_.adquirir(); }
  awaitable<Posse> trancar();
  bool tentar_adquirir() { return sem_.tentar_adquirir(); }
  void soltar() { sem_.soltar(); }
  bool travada() const { return sem_.travado(); }
  std::size_t esperando() const { return sem_.esperando(); }

 private:
  Semaforo sem_{1};
};

class Evento {
 public:
  Evento() = default;
  Evento(const Evento&) = delete;
  Evento& operator=(const Evento&) = delete;
  // Returns at once when set; otherwise waits until definir().
  awaitable<void> esperar();
  void definir();
  void limpar() { definido_ = false; }
  bool definido() const { return definido_; }

 private:
  bool definido_ = false;
  detalhe::ListaEspera fila_;
};

// A FIFO queue; `maximo` 0 means no bound. A waiting getter that is woken has its item set
// aside for it (and a waiting putter its room), so late comers never jump the line.
template <class T>
class Fila {
 public:
  explicit Fila(std::size_t maximo = 0) : maximo_(maximo) {}
  Fila(const Fila&) = delete;
  Fila& operator=(const Fila&) = delete;

  std::size_t tamanho() const { return itens_.size(); }
  bool vazia() const { return itens_.empty(); }
  bool cheia() const { return maximo_ > 0 && itens_.size() + vagas_reservadas_ >= maximo_; }
  std::size_t maximo() const { return maximo_; }

  void put_nowait(T item) {
    if (cheia()) throw FilaCheia();
    colocar(std::move(item));
  }

  T get_nowait() {
    if (itens_.size() <= reservados_) throw FilaVazia();
    return tirar();
  }

  awaitable<void> put(T item) {
    if (!cheia() && colocadores_.vazia()) {
      colocar(std::move(item));
      co_return;
    }
    co_await colocadores_.entrar();  // woken with room set aside
    --vagas_reservadas_;
    colocar(std::move(item));
  }

  awaitable<T> get() {
    if (itens_.size() > reservados_ && pegadores_.vazia()) co_return tirar();
    co_await pegadores_.entrar();  // woken with an item set aside
    --reservados_;
    co_return tirar();
  }

  // Each waiting item, oldest first, left in place (those promised to woken getters too).
  template <class F>
  void ver(F&& f) const {
    for (const T& item : itens_) f(item);
  }

  // Drops the items no getter was promised; returns how many.
  std::size_t limpar() {
    std::size_t n = 0;
    while (itens_.size() > reservados_) {
      itens_.pop_back();
      ++n;
      if (colocadores_.acordar_primeiro()) ++vagas_reservadas_;
    }
    return n;
  }

 private:
  void colocar(T item) {
    itens_.push_back(std::move(item));
    if (pegadores_.acordar_primeiro()) ++reservados_;
  }
  T tirar() {
    T item = std::move(itens_.front());
    itens_.pop_front();
    if (colocadores_.acordar_primeiro()) ++vagas_reservadas_;
    return item;
  }

  std::size_t maximo_;
  std::deque<T> itens_;
  std::size_t reservados_ = 0;        // items promised to woken getters
  std::size_t vagas_reservadas_ = 0;  // room promised to woken putters
  detalhe::ListaEspera pegadores_, colocadores_;
};

}  // namespace nucleo
