// The request timeline: every block request and action opens a record when it starts and closes
// it with its outcome, so that afterwards one can ask what the program was doing at a moment (the
// one-line summary behind grave game-log lines and bridge outages; the timeline of crash entries).
// In memory only, the last 80 records. Loop thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "principal/diario/eventos.hpp"

namespace principal {

struct RegistroPedido {
  double t0 = 0.0;
  std::optional<double> t1;  // none while it runs
  std::string tipo;          // "BLOCO" or "ACAO"
  std::string nome;
  std::string bid;           // empty for an action
  std::string quem;
  // None while it runs; true (ran), false (dropped or refused) or a text ("erro").
  std::optional<std::variant<bool, std::string>> ok;
  std::optional<long long> ev;
  EventoPtr _e;  // the live event it belongs to (an empty one outside events)
};
using PedidoPtr = std::shared_ptr<RegistroPedido>;

inline constexpr std::size_t MAX_PED = 80;

PedidoPtr ped_ini(std::string_view tipo, std::string_view nome, std::string_view bid, std::string_view quem);
void ped_fim(const PedidoPtr& d, std::variant<bool, std::string> ok);
// The records, oldest first.
std::vector<PedidoPtr> PED();
void ped_limpar();  // tests

// "HH:MM:SS.mmm" of a wall-clock time, local.
std::string _hh(double t);
std::string _fmt_ped(const RegistroPedido& d, double ref);
// What ran at `ref` (0: now), in one line.
std::string contexto_curto(double ref = 0);
// Requests around `ref` (0: now), the commands still unanswered and the last answered ones.
std::vector<std::string> linha_do_tempo(double ref = 0, double antes = 120.0);

}  // namespace principal
