// The request timeline `PED`: one record per block request ("BLOCO") or action ("ACAO") that went
// to the game, opened when the work starts and closed with its outcome, the newest 80 kept.
// Diagnostics read it to tell what was running when something went wrong.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/diario/eventos.hpp"

namespace principal {

struct RegistroPedido {
  double t0 = 0.0;
  std::optional<double> t1;  // none while the work runs
  std::string tipo;
  std::string nome;
  std::string bid;
  std::string quem;
  nlohmann::ordered_json ok;  // null while the work runs
  std::optional<long long> ev;
  EventoPtr _e;  // the live event it belongs to (an empty one when none was current)
};
using PedidoPtr = std::shared_ptr<RegistroPedido>;

inline constexpr std::size_t PED_MAXIMO = 80;

// Opens a record (start now, the current live event) and appends it to the timeline.
PedidoPtr ped_ini(std::string_view tipo, std::string_view nome, std::string_view bid, std::string_view quem);
// Closes a record with its outcome (end now); nothing for none. A second close replaces the first.
void ped_fim(const PedidoPtr& d, const nlohmann::ordered_json& ok);

// The timeline, oldest first.
std::vector<PedidoPtr> ped_lista();
void ped_limpar();  // tests only

}  // namespace principal
