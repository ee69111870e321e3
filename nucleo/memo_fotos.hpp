// A value worked out from snapshots that never change (a settings snapshot, a loaded catalogue),
// kept while the same snapshots are current. Holding the snapshots keeps their addresses from
// being reused, so the same pointers mean the same contents. Safe across threads; two threads
// that miss at once both work the value out, and the last one stays.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace nucleo {

template <class Valor, class... Fontes>
class MemoDeFotos {
 public:
  template <class Calcular>
  Valor obter(const std::shared_ptr<const Fontes>&... fontes, Calcular&& calcular) {
    const std::tuple<std::shared_ptr<const Fontes>...> chave(fontes...);
    {
      std::lock_guard g(m_);
      if (valor_ && chave_ == chave) return *valor_;
    }
    Valor v = calcular();
    std::lock_guard g(m_);
    chave_ = chave;
    valor_ = v;
    return v;
  }

 private:
  std::mutex m_;
  std::tuple<std::shared_ptr<const Fontes>...> chave_;
  std::optional<Valor> valor_;
};

}  // namespace nucleo
