#include "plataforma/comando.hpp"

namespace plataforma {

std::string linha_de_comando_windows(const std::vector<std::string>& args) {
  std::string linha;
  for (const std::string& a : args) {
    if (!linha.empty()) linha += ' ';
    const bool aspas = a.empty() || a.find_first_of(" \t") != std::string::npos;
    if (aspas) linha += '"';
    std::size_t barras = 0;
    for (char c : a) {
      if (c == '\\') {
        ++barras;
        continue;
      }
      // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand as they are.
      linha.append(c == '"' ? barras * 2 + 1 : barras, '\\');
      barras = 0;
      linha += c;
    }
    linha.append(aspas ? barras * 2 : barras, '\\');
    if (aspas) linha += '"';
  }
  return linha;
}

}  // namespace plataforma
