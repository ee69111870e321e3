// One lock per key, for threads: two holders of one key (a world folder, say) take turns, while
// holders of different keys run at once. A key's lock exists only while someone holds it or waits
// for it, so a long run does not collect one lock per key ever used.
//
//   static nucleo::TravasPorChave travas;
//   { auto posse = travas.trancar(pasta.string()); ... }   // released at the end of the scope
//
// The lock is re-entrant on its thread: code that already holds a key may call a function that
// takes the same key again (a check and an install done as one step).
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nucleo {

class TravasPorChave {
 public:
  class Posse {
   public:
    Posse() = default;
    Posse(Posse&& o) noexcept;
    Posse& operator=(Posse&& o) noexcept;
    Posse(const Posse&) = delete;
    Posse& operator=(const Posse&) = delete;
    ~Posse();
    void soltar();

   private:
    friend class TravasPorChave;
    struct Entrada;
    Posse(TravasPorChave* dono, std::string chave, std::shared_ptr<Entrada> e)
        : dono_(dono), chave_(std::move(chave)), entrada_(std::move(e)) {}
    TravasPorChave* dono_ = nullptr;
    std::string chave_;
    std::shared_ptr<Entrada> entrada_;
  };

  TravasPorChave() = default;
  TravasPorChave(const TravasPorChave&) = delete;
  TravasPorChave& operator=(const TravasPorChave&) = delete;

  // Blocks until the key's lock is free (or already this thread's).
  Posse trancar(const std::string& chave);
  // How many keys have a holder or a waiter now.
  std::size_t chaves_em_uso() const;

 private:
  void devolver(const std::string& chave);
  mutable std::mutex mapa_trava_;
  std::unordered_map<std::string, std::shared_ptr<Posse::Entrada>> mapa_;
};

}  // namespace nucleo
