// The tray's menu card: a nicer menu that opens on the icon's right click where the computer can
// draw it; the plain menu stays attached in every case.
//
//   if (programa::bandeja_menu::disponivel()) {
//     auto card = std::make_shared<programa::bandeja_menu::MenuModerno>(itens, estado, ao_falhar);
//     programa::bandeja_menu::ligar(icon, [card] { return card->mostrar(); });
//   }
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plataforma/bandeja.hpp"

namespace programa::bandeja_menu {

// One line of the card: its text, its symbol (a code point of the system's symbol font), what it
// runs (with no arguments, on a new thread) and whether it ends something (danger colours).
struct ItemCartao {
  std::string texto;
  char32_t icone = 0;
  std::function<void()> funcao;
  bool perigo = false;
};

// Whether the card can be drawn on this computer. Never on this system: the card needs the
// desktop's own menu toolkit, which the program does not carry.
bool disponivel();

class MenuModerno {
 public:
  MenuModerno(std::function<std::vector<ItemCartao>()> itens, std::function<std::string()> estado,
              std::function<void()> ao_falhar = {});
  // False once the card has failed on this computer; otherwise asks the card's thread to open it
  // and returns true at once.
  bool mostrar();

 private:
  std::function<std::vector<ItemCartao>()> itens_;
  std::function<std::string()> estado_;
  std::function<void()> ao_falhar_;
  std::shared_ptr<std::atomic<bool>> falhou_ = std::make_shared<std::atomic<bool>>(false);
};

// Makes the icon's right click call `mostrar` (the plain menu opens when it answers false or
// fails); false when this icon cannot be hooked. Never fails.
bool ligar(plataforma::Icone& icon, std::function<bool()> mostrar);

}  // namespace programa::bandeja_menu
