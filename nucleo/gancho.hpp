// A hook: the one place where a piece reaches a part of the program that is put in at start-up
// (a library piece reporting into the program, or a subsystem that plugs into another).
//
// A hook is never a silent no-op. Each one names itself and the subsystem that must plug it in;
// called while unplugged, it writes one diary line naming itself (the first time only) and
// answers its fallback. The self-test lists the unplugged hooks of every subsystem the build
// holds and fails on any.
//
//   inline nucleo::Gancho<long long()> contador_mortes{"contador_mortes", 39, -1};
//   contador_mortes.ligar([] { return mcv.morte_n(); });   // the composition root
//   long long n = contador_mortes();                         // anywhere, any thread
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nucleo {

// Where the first call of an unplugged hook is told (the diary, once it exists; before that,
// standard error).
void definir_aviso_gancho(std::function<void(std::string_view nome, int subsistema)> aviso);

struct EstadoGancho {
  std::string nome;
  int subsistema = 0;
  bool ligado = false;
};
// Every hook of the process, in the order they were made.
std::vector<EstadoGancho> ganchos();
// The unplugged hooks whose subsystem is in `prontos`.
std::vector<EstadoGancho> ganchos_desligados(const std::vector<int>& prontos);

namespace detalhe {
class RegistroGancho {
 public:
  RegistroGancho(std::string_view nome, int subsistema);
  ~RegistroGancho();
  RegistroGancho(const RegistroGancho&) = delete;
  RegistroGancho& operator=(const RegistroGancho&) = delete;
  const std::string& nome() const { return nome_; }
  int subsistema() const { return subsistema_; }
  virtual bool ligado() const = 0;

 protected:
  void avisar_desligado() const;

 private:
  std::string nome_;
  int subsistema_;
  mutable std::atomic<bool> avisado_{false};
};
}  // namespace detalhe

template <class Assinatura>
class Gancho;

template <class R, class... A>
class Gancho<R(A...)> final : public detalhe::RegistroGancho {
 public:
  using Funcao = std::function<R(A...)>;

  // `reserva`: what an unplugged hook answers (a default value when none is given).
  template <class... Reserva>
  Gancho(std::string_view nome, int subsistema, Reserva&&... reserva)
      : RegistroGancho(nome, subsistema) {
    if constexpr (!std::is_void_v<R>) {
      if constexpr (sizeof...(Reserva) > 0)
        reserva_ = std::make_shared<R>(std::forward<Reserva>(reserva)...);
      else
        reserva_ = std::make_shared<R>();
    }
  }

  // Plugging and unplugging may happen while other threads call: a call sees the old function
  // or the new one, whole.
  void ligar(Funcao f) {
    f_.store(f ? std::make_shared<const Funcao>(std::move(f)) : nullptr);
  }
  void desligar() { f_.store(nullptr); }
  bool ligado() const override { return f_.load() != nullptr; }
  explicit operator bool() const { return ligado(); }

  R operator()(A... a) const {
    auto f = f_.load();
    if (!f) {
      avisar_desligado();
      if constexpr (std::is_void_v<R>)
        return;
      else
        return *reserva_;
    }
    return (*f)(std::forward<A>(a)...);
  }

 private:
  std::atomic<std::shared_ptr<const Funcao>> f_;
  std::shared_ptr<const std::conditional_t<std::is_void_v<R>, int, R>> reserva_;
};

}  // namespace nucleo
