// One record shared between threads behind its own mutex: readers take a copy, writers change it
// in one locked step. For small program-wide states (the panel reads them while a worker writes).
#pragma once
#include <mutex>
#include <utility>

namespace nucleo {

template <class T>
class Trancado {
 public:
  T copia() const {
    std::lock_guard g(m_);
    return d_;
  }
  // `f(T&)` runs with the lock held: keep it short and call nothing that may lock it again.
  template <class F>
  decltype(auto) mudar(F&& f) {
    std::lock_guard g(m_);
    return std::forward<F>(f)(d_);
  }
  // Back to the start values (tests).
  void zerar() { mudar([](T& d) { d = T{}; }); }

 private:
  mutable std::mutex m_;
  T d_{};
};

}  // namespace nucleo
