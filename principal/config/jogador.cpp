#include "principal/config/jogador.hpp"

namespace principal {

bool nick_valido(std::string_view nick) {
  if (nick.empty() || nick.size() > 32) return false;
  if (nick.front() == ' ' || nick.back() == ' ') return false;
  char anterior = 0;
  for (char c : nick) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              (c == ' ' && anterior != ' ');
    if (!ok) return false;
    anterior = c;
  }
  return true;
}

std::string nick_para_comando(std::string_view nick) {
  if (nick.find(' ') == std::string_view::npos) return std::string(nick);
  return "\"" + std::string(nick) + "\"";
}

}  // namespace principal
