// The live summary is one record reached from three threads: the loop (a live's start, numbers and
// end), the platform-events reader (follows and subscriptions) and the exit (closing a summary
// still open). Every call through one of its hooks holds the summary's own mutex, so the summary
// never sees two callers at once. It is the innermost lock: taken after PN_LOCK when both are
// held, and nothing the summary does writes a diary line.
#pragma once
#include <mutex>
#include <string_view>
#include <utility>

#include "nucleo/gancho.hpp"

namespace principal {

std::mutex& trava_resumo();
// The summary's mutex, held for one call.
std::unique_lock<std::mutex> entrar_resumo();

template <class Assinatura>
class GanchoResumo;

// A hook of the summary: plugged, fed and queried as a nucleo::Gancho; a call goes in under the
// summary's mutex.
template <class R, class... A>
class GanchoResumo<R(A...)> {
 public:
  using Funcao = typename nucleo::Gancho<R(A...)>::Funcao;

  template <class... Reserva>
  GanchoResumo(std::string_view nome, std::string_view parte, Reserva&&... reserva)
      : g_(nome, parte, std::forward<Reserva>(reserva)...) {}

  GanchoResumo& operator=(Funcao f) {
    g_.ligar(std::move(f));
    return *this;
  }
  void ligar(Funcao f) { g_.ligar(std::move(f)); }
  void desligar() { g_.desligar(); }
  bool ligado() const { return g_.ligado(); }
  explicit operator bool() const { return g_.ligado(); }
  bool pronto() const { return g_.pronto(); }

  R operator()(A... a) const {
    // Unplugged, the hook only answers its fallback and says so once in the diary: no lock then.
    if (!g_.ligado()) return g_(std::forward<A>(a)...);
    auto dentro = entrar_resumo();
    return g_(std::forward<A>(a)...);
  }

 private:
  nucleo::Gancho<R(A...)> g_;
};

}  // namespace principal
