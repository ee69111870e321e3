// Task-local values: each task of the loop has its own record; a task started with nucleo::spawn
// begins with a copy of its creator's record; other tasks and threads never see it.
//
//   inline nucleo::VarContexto<std::shared_ptr<Evento>> _EV{"tf_ev"};   // declared once, by its owner
//   auto token = _EV.set(ev);       // current task only
//   ... _EV.get() ...               // default (empty) outside
//   _EV.reset(std::move(token));    // back to the previous value
//   { auto escopo = _EV.definir(ev); ... }   // the same, undone at the end of the scope
//
// Threads of their own, and pool jobs, see the defaults. To hand a task's values to another
// thread, pass them along explicitly:
//   auto f = nucleo::com_contexto(nucleo::copiar_contexto(), [] { /* sees the task's _EV */ });
#pragma once
#include <any>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nucleo {

// The record of one task (or of one thread outside any task).
class Contexto {
 public:
  const std::any* ler(std::size_t indice) const {
    return indice < valores_.size() ? &valores_[indice] : nullptr;
  }
  std::any& escrever(std::size_t indice) {
    if (indice >= valores_.size()) valores_.resize(indice + 1);
    return valores_[indice];
  }

 private:
  std::vector<std::any> valores_;
};

// The record of the running task; outside a task, the calling thread's own record.
Contexto& contexto_atual();
// A copy of the running task's record, to start other work with.
Contexto copiar_contexto();

namespace detalhe {
std::size_t novo_indice_contexto();
// Makes `c` the current record of this thread until the end of the scope (nullptr: the thread's own).
class EscopoContexto {
 public:
  explicit EscopoContexto(Contexto* c);
  ~EscopoContexto();
  EscopoContexto(const EscopoContexto&) = delete;
  EscopoContexto& operator=(const EscopoContexto&) = delete;

 private:
  Contexto* anterior_;
};
}  // namespace detalhe

// Wraps `f` so that, wherever it is called, it runs with the record `c` current.
template <class F>
auto com_contexto(Contexto c, F f) {
  return [c = std::move(c), f = std::move(f)](auto&&... args) mutable -> decltype(auto) {
    detalhe::EscopoContexto escopo(&c);
    return f(std::forward<decltype(args)>(args)...);
  };
}

// One named task-local value with its default.
template <class T>
class VarContexto {
 public:
  class Token {
   public:
    Token(Token&&) noexcept = default;
    Token& operator=(Token&&) noexcept = default;

   private:
    friend class VarContexto;
    explicit Token(std::any anterior) : anterior_(std::move(anterior)) {}
    std::any anterior_;
  };

  class Escopo {
   public:
    Escopo(const VarContexto& v, T valor) : v_(v), token_(v.set(std::move(valor))) {}
    ~Escopo() { v_.reset(std::move(token_)); }
    Escopo(const Escopo&) = delete;
    Escopo& operator=(const Escopo&) = delete;

   private:
    const VarContexto& v_;
    Token token_;
  };

  explicit VarContexto(std::string nome, T padrao = T{})
      : nome_(std::move(nome)), padrao_(std::move(padrao)), indice_(detalhe::novo_indice_contexto()) {}

  const std::string& nome() const { return nome_; }

  T get() const { return ref(); }

  // The value without a copy; it stays valid until this task's value is set again.
  const T& ref() const {
    const std::any* a = contexto_atual().ler(indice_);
    if (!a || !a->has_value()) return padrao_;
    return std::any_cast<const T&>(*a);
  }

  Token set(T valor) const {
    std::any& s = contexto_atual().escrever(indice_);
    Token t(std::move(s));
    s = std::move(valor);
    return t;
  }

  void reset(Token token) const { contexto_atual().escrever(indice_) = std::move(token.anterior_); }

  [[nodiscard]] Escopo definir(T valor) const { return Escopo(*this, std::move(valor)); }

 private:
  std::string nome_;
  T padrao_;
  std::size_t indice_;
};

// The blocked dimensions of the block request now running ("overworld", "nether", "end");
// empty everywhere else.
inline const VarContexto<std::vector<std::string>> _DIMS_BLOQ{"dims_bloq"};

}  // namespace nucleo
