#include "principal/config/jogador.hpp"

#include "programa/minecraft/nome_jogador.hpp"

namespace principal {

bool nick_valido(std::string_view nick) { return programa::minecraft::nome_valido(nick); }

std::string nick_para_comando(std::string_view nick) {
  // An empty word would hand its place to the next argument ("tp  ~ ~10 ~" moves whoever runs it):
  // the placeholder keeps the command's shape and names nobody.
  std::string r = programa::minecraft::nome_no_comando(nick);
  return r.empty() ? std::string(NICK_NENHUM) : r;
}

}  // namespace principal
