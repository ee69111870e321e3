// The request timeline read back: what the program was doing at a moment (the one-line summary
// behind grave game-log lines and bridge outages; the timeline of crash entries).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "principal/diario/pedidos.hpp"

namespace principal {

// "HH:MM:SS.mmm" of a wall-clock time, local.
std::string _hh(double t);
std::string _fmt_ped(const RegistroPedido& d, double ref);
// What ran at `ref` (0: now), in one line.
std::string contexto_curto(double ref = 0);
// Requests around `ref` (0: now), the commands still unanswered and the last answered ones.
std::vector<std::string> linha_do_tempo(double ref = 0, double antes = 120.0);

}  // namespace principal
