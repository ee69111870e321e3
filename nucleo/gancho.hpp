// A hook: the one place where a piece reaches a part of the program that is put in at start-up
// (a library piece reporting into the program, or a part that plugs into another).
//
// A hook is never a silent no-op. Each one names itself and the part of the program that must plug
// it in (a domain: "livepix", "diagnostico", "bedrock_ponte"...); called while unplugged, it writes
// one line naming both (the first time only) and answers its fallback. The self-test lists the
// unplugged hooks of every part the build holds and fails on any.
//
//   inline nucleo::Gancho<long long()> contador_mortes{"contador_mortes", "diagnostico", -1};
//   contador_mortes.ligar([] { return mcv.morte_n(); });   // the composition root
//   long long n = contador_mortes();                         // anywhere, any thread
//
// A hook may also be a member of a record of dependencies that a piece receives: it is then
// plugged by assignment, like the function it replaces, and each copy is a hook of its own that
// the self-test sees while it lives.
//
//   struct Fontes { nucleo::Gancho<void(std::string_view)> live_evento{"live_evento", "dados_live"}; };
//   f.live_evento = [](std::string_view n) { ... };
//   if (f.live_evento.pronto()) ...   // false (and said once) while unplugged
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

// The part that owns the runtime's own hooks (nucleo, plataforma and the library pieces): plugged
// by the program at start-up, as every other part's are.
inline constexpr std::string_view PARTE_NUCLEO = "nucleo";

// Where the first call of an unplugged hook is told (the diary, once it exists; before that,
// standard error).
void definir_aviso_gancho(std::function<void(std::string_view nome, std::string_view parte)> aviso);

struct EstadoGancho {
  std::string nome;
  std::string parte;
  bool ligado = false;
};
// Every hook of the process, in the order they were made.
std::vector<EstadoGancho> ganchos();
// The unplugged hooks whose part is in `prontas`, each name once (copies of one hook in several
// records count as one), in the order they were made.
std::vector<EstadoGancho> ganchos_desligados(const std::vector<std::string_view>& prontas);

namespace detalhe {
class RegistroGancho {
 public:
  RegistroGancho(std::string_view nome, std::string_view parte);
  RegistroGancho(const RegistroGancho& o) : RegistroGancho(o.nome_, o.parte_) {}
  // The name and the part are the hook's own; assignment never changes them.
  RegistroGancho& operator=(const RegistroGancho&) { return *this; }
  virtual ~RegistroGancho();
  const std::string& nome() const { return nome_; }
  const std::string& parte() const { return parte_; }
  virtual bool ligado() const = 0;

 protected:
  void avisar_desligado() const;

 private:
  std::string nome_;
  std::string parte_;
  mutable std::atomic<bool> avisado_{false};
};
}  // namespace detalhe

template <class Assinatura>
class Gancho;

template <class R, class... A>
class Gancho<R(A...)> final : public detalhe::RegistroGancho {
 public:
  using Funcao = std::function<R(A...)>;

  // `reserva`: what an unplugged hook answers: a value (a default one when none is given), or a
  // function of the hook's own arguments.
  template <class... Reserva>
  Gancho(std::string_view nome, std::string_view parte, Reserva&&... reserva)
      : RegistroGancho(nome, parte), reserva_(fazer_reserva(std::forward<Reserva>(reserva)...)) {}

  // A copy is a hook of its own (same name, part and fallback), plugged as the original is.
  Gancho(const Gancho& o) : RegistroGancho(o), f_(o.f_.load()), reserva_(o.reserva_) {}
  // Takes the other's plug; the name, the part and the fallback stay this hook's own.
  Gancho& operator=(const Gancho& o) {
    if (this != &o) f_.store(o.f_.load());
    return *this;
  }
  // The same as ligar(f): a record of dependencies is filled by assignment.
  Gancho& operator=(Funcao f) {
    ligar(std::move(f));
    return *this;
  }

  // Plugging and unplugging may happen while other threads call: a call sees the old function
  // or the new one, whole. An empty function unplugs.
  void ligar(Funcao f) {
    f_.store(f ? std::make_shared<const Funcao>(std::move(f)) : nullptr);
  }
  void desligar() { f_.store(nullptr); }
  bool ligado() const override { return f_.load() != nullptr; }
  explicit operator bool() const { return ligado(); }

  // For a caller that skips a step whose part is missing: true when plugged; when not, says so
  // (once, as a call would) and answers false.
  bool pronto() const {
    if (ligado()) return true;
    avisar_desligado();
    return false;
  }

  R operator()(A... a) const {
    auto f = f_.load();
    if (!f) {
      avisar_desligado();
      return (*reserva_)(std::forward<A>(a)...);
    }
    return (*f)(std::forward<A>(a)...);
  }

 private:
  template <class... Reserva>
  static std::shared_ptr<const Funcao> fazer_reserva(Reserva&&... reserva) {
    if constexpr (sizeof...(Reserva) == 1 &&
                  (std::is_invocable_r_v<R, std::decay_t<Reserva>, A...> && ...)) {
      return std::make_shared<const Funcao>(std::forward<Reserva>(reserva)...);
    } else if constexpr (std::is_void_v<R>) {
      static_assert(sizeof...(Reserva) == 0, "a hook without an answer takes only a function as fallback");
      return std::make_shared<const Funcao>([](A...) {});
    } else {
      auto valor = std::make_shared<const R>(std::forward<Reserva>(reserva)...);
      return std::make_shared<const Funcao>([valor](A...) -> R { return *valor; });
    }
  }

  std::atomic<std::shared_ptr<const Funcao>> f_;
  std::shared_ptr<const Funcao> reserva_;
};

}  // namespace nucleo
