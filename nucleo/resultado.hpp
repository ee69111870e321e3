// A value or a failure, produced on one thread and taken on another (no_loop, in_pool).
#pragma once
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace nucleo::detalhe {

template <class R>
struct Resultado {
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> valor{};
  std::exception_ptr erro;

  // Calls `f`, keeping its value or whatever it throws (exit requests included).
  template <class F>
  void chamar(F& f) noexcept {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
      } else {
        valor.emplace(f());
      }
    } catch (...) {
      erro = std::current_exception();
    }
  }

  // The value, or the failure thrown again.
  R entregar() {
    if (erro) std::rethrow_exception(erro);
    if constexpr (!std::is_void_v<R>) return std::move(*valor);
  }
};

}  // namespace nucleo::detalhe
