// The tray's menu card: a nicer menu that opens on the icon's right click where the computer can
// draw it; the plain menu stays attached in every case.
//
//   if (programa::bandeja_menu::disponivel()) {
//     auto card = std::make_shared<programa::bandeja_menu::MenuModerno>(itens, estado, ao_falhar);
//     programa::bandeja_menu::ligar(icon, [card] { return card->mostrar(); });
//   }
//   auto [x, y] = programa::bandeja_menu::posicao_popup(cx, cy, 270, 238, area);
//   auto [linha, ao_vivo] = programa::bandeja_menu::texto_do_estado("Vantiro - ao vivo há 12 min");
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/janelas.hpp"

namespace programa::bandeja_menu {

// One line of the card: its text, its symbol (a code point of the system's symbol font), what it
// runs (with no arguments, on a new thread) and whether it ends something (danger colours).
struct ItemCartao {
  std::string texto;
  char32_t icone = 0;
  std::function<void()> funcao;
  bool perigo = false;
};

bool e_windows();

// Whether the card can be drawn on this computer. Never in this program: the card needs a drawing
// toolkit that the program does not carry, and the icon's plain menu always works.
bool disponivel();

// Where the card's top-left corner goes for a pointer at (cx, cy) and a card `larg` × `alt`: centred
// on the pointer, above it when it fits (10 px off), else below, and whole inside the work area
// with 4 px to spare (the left and top margins win when it is larger). A pointer that is not a
// finite number counts as 40, 40 from the area's corner. Pure.
std::pair<std::int64_t, std::int64_t> posicao_popup(double cx, double cy, std::int64_t larg, std::int64_t alt,
                                                    const plataforma::AreaTela& area);

// The card's state line from the icon's title: what follows its first " - ", trimmed, with a
// capital first letter ("esperando entrar ao vivo" when nothing is left), and whether it tells a
// live is on.
std::pair<std::string, bool> texto_do_estado(std::optional<std::string_view> titulo);

class MenuModerno {
 public:
  // The body of the card's thread: it takes the requests with `esperar_pedido` and draws the card,
  // or gives up with `falhar`. Empty: this program's, which cannot draw and fails at once.
  using Corpo = std::function<void(MenuModerno&)>;

  MenuModerno(std::function<std::vector<ItemCartao>()> itens, std::function<std::string()> estado,
              std::function<void()> ao_falhar = {}, Corpo corpo = {});
  // Wakes the card's thread and waits for it to end.
  ~MenuModerno();
  MenuModerno(const MenuModerno&) = delete;
  MenuModerno& operator=(const MenuModerno&) = delete;

  // False once the card has failed on this computer; otherwise starts the card's thread unless it
  // runs, queues one "abrir" and returns true at once.
  bool mostrar();

  // For the card's thread: the next request, waiting for one; nothing once the card is going away.
  std::optional<std::string> esperar_pedido();
  // For the card's thread: the card cannot work here. Said once through `ao_falhar`; from then on
  // `mostrar` answers false.
  void falhar();
  bool falhou() const { return falhou_.load(); }
  // Whether the card's thread is running now.
  bool fio_vivo() const { return fio_vivo_.load(); }

  std::vector<ItemCartao> itens() const { return itens_ ? itens_() : std::vector<ItemCartao>{}; }
  std::string estado() const { return estado_ ? estado_() : std::string(); }

 private:
  std::function<std::vector<ItemCartao>()> itens_;
  std::function<std::string()> estado_;
  std::function<void()> ao_falhar_;
  Corpo corpo_;

  // fila: the only channel from the tray's thread to the card's.
  std::mutex m_fila_;
  std::condition_variable cv_fila_;
  std::deque<std::string> fila_;
  bool fechando_ = false;

  // trava guards only the look at `fio` and its start.
  std::mutex trava_;
  std::thread fio_;
  std::atomic<bool> fio_vivo_{false};
  std::atomic<bool> falhou_{false};
};

// Makes the icon's right click call `mostrar` (the plain menu opens when it answers false or
// fails); false when this icon cannot be hooked. Never fails.
bool ligar(plataforma::Icone& icon, std::function<bool()> mostrar);

}  // namespace programa::bandeja_menu
