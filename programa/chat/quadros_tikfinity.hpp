// TikFinity's frames as the live road's one connection reads them, handed on to the unified chat's
// TikFinity reader: while the road is connected to the address the reader would use, the reader
// opens no connection of its own and reads no frame twice; it takes the objects the road already
// parsed. While the road tries to reach that address (the run is started) the reader leaves the
// attempts to it, so an absent TikFinity is knocked at by one link at one pace. When the road does
// not run (the run is stopped) the reader keeps its own connection.
//
//   // the live road, on the loop
//   auto ligacao = quadros_tikfinity().ligar(url);      // held for as long as the connection is open
//   if (quadros_tikfinity().ouvida()) quadros_tikfinity().entregar(std::move(objeto));
//   // the chat's reader, on its own thread
//   if (quadros_tikfinity().ligada(url)) {
//     auto ouvinte = quadros_tikfinity().ouvir();
//     while (auto j = ouvinte.proximo(15.0)) ...        // none: a timeout, or the road's link ended
//   }
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "programa/chat/chat_fontes.hpp"

namespace programa::chat_fontes {

class QuadrosTikfinity {
 public:
  // At most this many objects wait for a slow reader; older ones are dropped first.
  static constexpr std::size_t MAXIMO_ESPERANDO = 2000;

  // One of the road's marks below, held until the object goes (one at a time: a newer one takes
  // the place of an older one still held).
  class Marca {
   public:
    ~Marca();
    Marca(const Marca&) = delete;
    Marca& operator=(const Marca&) = delete;

   private:
    friend class QuadrosTikfinity;
    Marca(QuadrosTikfinity& q, std::uint64_t QuadrosTikfinity::*vez, std::uint64_t n) : q_(q), vez_(vez), n_(n) {}
    QuadrosTikfinity& q_;
    std::uint64_t QuadrosTikfinity::*vez_;
    std::uint64_t n_;
  };
  // The road's connection to `url` is open.
  std::unique_ptr<Marca> ligar(std::string_view url);
  // The road's loop tries to reach `url` (connected or not).
  std::unique_ptr<Marca> procurar(std::string_view url);
  // Whether the road tries to reach the same address as `url`.
  bool procurada(std::string_view url) const;
  // The reason of the road's last failed attempt at the address it tries (in Portuguese, for the
  // chat's state); empty once it connects or tries anew.
  void falhou(std::string motivo);
  std::string falha_da_procura() const;

  // Whether a reader takes the objects now (cheap: the road asks before each hand-over).
  bool ouvida() const;
  // One JSON object the road read, for the reader; dropped when none listens.
  void entregar(json objeto);

  // Whether the road is connected to the same address as `url` (host, port and path).
  bool ligada(std::string_view url) const;

  // The reader's side: objects handed over while it lives, in order (one reader at a time).
  class Ouvinte {
   public:
    ~Ouvinte();
    Ouvinte(const Ouvinte&) = delete;
    Ouvinte& operator=(const Ouvinte&) = delete;
    // The next object, waiting at most `segundos`; none when the time passed or the road's
    // connection ended with nothing left to take.
    std::optional<json> proximo(double segundos);

   private:
    friend class QuadrosTikfinity;
    explicit Ouvinte(QuadrosTikfinity& q) : q_(q) {}
    QuadrosTikfinity& q_;
  };
  std::unique_ptr<Ouvinte> ouvir();

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t ligacao_ = 0;  // the number of the connection open now, 0 when none
  std::uint64_t numeros_ = 0;
  EnderecoWS endereco_;
  std::uint64_t procura_ = 0;  // the number of the road's loop trying now, 0 when none
  EnderecoWS procurado_;
  std::string falha_;
  bool ouvindo_ = false;
  std::deque<json> fila_;
};

// The program's one.
QuadrosTikfinity& quadros_tikfinity();

}  // namespace programa::chat_fontes
