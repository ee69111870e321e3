// Small helpers the files of the Commands-mode logic share (not for other pieces).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "programa/modos/comandos/comandos_logica.hpp"

namespace programa::comandos_logica::interno {

// The row of a fixed table whose `campo` equals `chave`, or null.
template <class Tabela, class Linha, class Campo>
const Linha* linha_de(const Tabela& tabela, Campo Linha::*campo, std::string_view chave) {
  for (const auto& l : tabela)
    if (l.*campo == chave) return &l;
  return nullptr;
}

// The words from `desde` on, joined by single blanks.
inline std::string juntar(const std::vector<std::string>& ws, std::size_t desde = 0) {
  std::string r;
  for (std::size_t i = desde; i < ws.size(); ++i) {
    if (i > desde) r += ' ';
    r += ws[i];
  }
  return r;
}

// Only the ASCII digits 0 to 9, at least one (normalised words never hold other digits).
inline bool so_digitos(std::string_view w) {
  if (w.empty()) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  return true;
}

// The title of the catalogue command `cid` (a key of the command table).
inline std::string titulo(std::string_view cid) { return std::string(comando(cid)->titulo); }

}  // namespace programa::comandos_logica::interno
