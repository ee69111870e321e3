/*
 * Asks the cancellation check first, the exit check only if that fails.
 */
#include "nucleo/falha.hpp"

#include "nucleo/saida.hpp"
#include "nucleo/tarefas.hpp"

namespace nucleo {

bool falha_de_parada(const std::exception_ptr& e) { return e_cancelamento(e) || e_pedido_saida(e); }

}  // namespace nucleo
