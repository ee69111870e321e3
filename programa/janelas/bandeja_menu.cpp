#include "programa/janelas/bandeja_menu.hpp"

#include "nucleo/threads.hpp"

namespace programa::bandeja_menu {

bool disponivel() { return false; }

MenuModerno::MenuModerno(std::function<std::vector<ItemCartao>()> itens,
                         std::function<std::string()> estado, std::function<void()> ao_falhar)
    : itens_(std::move(itens)), estado_(std::move(estado)), ao_falhar_(std::move(ao_falhar)) {}

bool MenuModerno::mostrar() {
  if (falhou_->load()) return false;
  // The card's own thread: with nothing to draw it with, it fails at once, says so once, and the
  // plain menu serves from then on.
  auto falhou = falhou_;
  auto ao_falhar = ao_falhar_;
  try {
    nucleo::iniciar_thread("bandeja-menu", [falhou, ao_falhar] {
      if (falhou->exchange(true)) return;
      if (ao_falhar) ao_falhar();
    }).detach();
  } catch (...) {
    falhou_->store(true);
    return false;
  }
  return true;
}

bool ligar(plataforma::Icone& icon, std::function<bool()> mostrar) {
  try {
    return icon.ligar_clique_direito(std::move(mostrar));
  } catch (...) {
    return false;
  }
}

}  // namespace programa::bandeja_menu
