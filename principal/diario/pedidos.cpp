/*
 * Keeps the timeline of requests in one list guarded by m_ped. ped_ini adds a record and hands it
 * to the caller, who closes it through ped_fim.
 */
#include "principal/diario/pedidos.hpp"

#include <deque>
#include <mutex>

#include "nucleo/relogio.hpp"
#include "nucleo/json.hpp"

namespace principal {

namespace {

// Written on the loop; the lock only keeps a stray reader on another thread safe.
std::mutex m_ped;
// Allocated once and never destroyed, so it can still be used while the process is ending. Callers
// hold m_ped for as long as they use the reference.
std::deque<PedidoPtr>& pedidos_registrados() {
  static auto* l = new std::deque<PedidoPtr>();
  return *l;
}

}  // namespace

PedidoPtr ped_ini(std::string_view tipo, std::string_view nome, std::string_view bid, std::string_view quem) {
  auto d = std::make_shared<RegistroPedido>();
  d->t0 = nucleo::relogio().parede();
  d->m0 = nucleo::relogio().monotonico();
  d->tipo = tipo;
  d->nome = nome;
  d->bid = bid;
  d->quem = quem;
  if (EventoPtr ev = evento_atual()) {
    if (ev->id) d->ev = ev->id;
    d->_e = ev;
  } else {
    // An empty event stands in, so `_e` is never null and `ev` stays unset.
    d->_e = std::make_shared<Evento>();
  }
  std::lock_guard lk(m_ped);
  // The 81st record pushes out the oldest. Its holder can still close it, but PED no longer lists
  // it.
  pedidos_registrados().push_back(d);
  while (pedidos_registrados().size() > MAX_PED) pedidos_registrados().pop_front();
  return d;
}

void ped_fim(const PedidoPtr& d, std::variant<bool, std::string> ok) {
  if (!d) return;
  std::lock_guard lk(m_ped);
  d->t1 = nucleo::relogio().parede();
  d->m1 = nucleo::relogio().monotonico();
  d->ok = std::move(ok);
}

void ped_fim_valor(const PedidoPtr& d, const nlohmann::ordered_json& ok) {
  if (ok.is_boolean()) return ped_fim(d, std::variant<bool, std::string>(ok.get<bool>()));
  ped_fim(d, std::variant<bool, std::string>(ok.is_string() ? ok.get<std::string>() : nucleo::str_python(ok)));
}

std::vector<PedidoPtr> PED() {
  std::lock_guard lk(m_ped);
  return {pedidos_registrados().begin(), pedidos_registrados().end()};
}

void ped_limpar() {
  std::lock_guard lk(m_ped);
  pedidos_registrados().clear();
}

}  // namespace principal
