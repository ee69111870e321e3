// The request timeline `PED`: every block request ("BLOCO") and action ("ACAO") that goes to the
// game opens a record when it starts and closes it with its outcome, so that afterwards one can
// ask what the program was doing at a moment (the game watch's summaries and crash entries read
// it). In memory only, the newest 80 records. Written on the loop; readers on other threads get
// copies.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/diario/eventos.hpp"

namespace principal {

struct RegistroPedido {
  double t0 = 0.0;
  std::optional<double> t1;  // none while it runs
  // The same two on the monotonic clock: what ran when, and for how long, is read on them, so
  // setting the computer's time does not move a request; the wall clock above only names it.
  double m0 = 0.0;
  std::optional<double> m1;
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

// Opens a record (start now, the current live event) and appends it to the timeline.
PedidoPtr ped_ini(std::string_view tipo, std::string_view nome, std::string_view bid, std::string_view quem);
// Closes a record with its outcome (end now); nothing for none. A second close replaces the first.
void ped_fim(const PedidoPtr& d, std::variant<bool, std::string> ok);
// The same with the outcome as the workers hold it: a boolean, or a text ("erro").
void ped_fim_valor(const PedidoPtr& d, const nlohmann::ordered_json& ok);
// The records, oldest first.
std::vector<PedidoPtr> PED();
void ped_limpar();  // tests

}  // namespace principal
