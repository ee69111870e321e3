#include "principal/diario/pedidos.hpp"

#include "nucleo/relogio.hpp"
#include "principal/comum/compartilhado.hpp"

namespace principal {

namespace {
Anel<PedidoPtr>& PED() {
  static auto* p = new Anel<PedidoPtr>(PED_MAXIMO);
  return *p;
}
}  // namespace

PedidoPtr ped_ini(std::string_view tipo, std::string_view nome, std::string_view bid, std::string_view quem) {
  auto d = std::make_shared<RegistroPedido>();
  d->t0 = nucleo::relogio().parede();
  d->tipo = std::string(tipo);
  d->nome = std::string(nome);
  d->bid = std::string(bid);
  d->quem = std::string(quem);
  d->_e = evento_atual();
  if (d->_e && d->_e->id) d->ev = d->_e->id;
  if (!d->_e) d->_e = std::make_shared<Evento>();
  PED().push(d);
  return d;
}

void ped_fim(const PedidoPtr& d, const nlohmann::ordered_json& ok) {
  if (!d) return;
  d->t1 = nucleo::relogio().parede();
  d->ok = ok;
}

std::vector<PedidoPtr> ped_lista() { return PED().copia(); }

void ped_limpar() { PED().limpar(); }

}  // namespace principal
