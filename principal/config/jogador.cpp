#include "principal/config/jogador.hpp"

#include "programa/minecraft/nome_jogador.hpp"

namespace principal {

bool nick_valido(std::string_view nick) { return programa::minecraft::nome_valido(nick); }

std::string nick_para_comando(std::string_view nick) {
  if (nick.find(' ') == std::string_view::npos) return std::string(nick);
  return "\"" + std::string(nick) + "\"";
}

}  // namespace principal
