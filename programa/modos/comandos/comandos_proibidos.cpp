#include "programa/modos/comandos/comandos_proibidos.hpp"

#include <algorithm>
#include <vector>

#include "nucleo/texto.hpp"

namespace programa::comandos_logica {

namespace {

// A command word as the game reads it: without leading "/" and a "minecraft:" namespace.
std::string_view palavra_de_comando(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  if (p.starts_with("minecraft:")) p.remove_prefix(10);
  return p;
}

bool eh_proibido(std::string_view palavra) {
  return std::find(COMANDOS_PROIBIDOS.begin(), COMANDOS_PROIBIDOS.end(), palavra) != COMANDOS_PROIBIDOS.end();
}

}  // namespace

std::optional<std::string> comando_proibido(std::string_view linha) {
  const std::string baixa = nucleo::minusculas(linha);
  for (std::string_view t : TRECHOS_PROIBIDOS)
    if (baixa.find(t) != std::string::npos) return std::string(t);
  const std::string aparada = nucleo::strip(baixa);
  std::string_view resto = aparada;
  if (resto.starts_with("!chunk ")) resto.remove_prefix(7);
  else if (resto.starts_with("!")) resto.remove_prefix(1);
  const std::vector<std::string> palavras = nucleo::split(resto);
  if (palavras.empty()) return std::nullopt;
  const std::string_view primeira = palavra_de_comando(palavras[0]);
  if (eh_proibido(primeira)) return std::string(primeira);
  // Inside an `execute` any word may begin a command: Java's "run", and Bedrock's older form that
  // puts the command straight after the position. Any forbidden word there refuses the line.
  if (primeira == "execute")
    for (std::size_t i = 1; i < palavras.size(); ++i)
      if (const std::string_view p = palavra_de_comando(palavras[i]); eh_proibido(p)) return std::string(p);
  return std::nullopt;
}

}  // namespace programa::comandos_logica
