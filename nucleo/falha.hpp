// Handlers that catch every ordinary failure (a module's hook, a listener) must still let two
// kinds through.
//
//   try { ... } catch (...) {
//     if (nucleo::falha_de_parada(std::current_exception())) throw;   // cancellation, exit
//     diario("MODULO", "deu erro: " + nucleo::tipo_e_texto_atual());   // "runtime_error: ..."
//   }
//
// The "kind: text" form is for the diary file only: a line on screen gives the reason alone.
#pragma once
#include <exception>

#include "nucleo/threads.hpp"  // nome_do_tipo, tipo_e_texto_atual

namespace nucleo {

// True for a task's cancellation and a request to end the program.
bool falha_de_parada(const std::exception_ptr& e);

}  // namespace nucleo
