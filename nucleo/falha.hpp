// The text of a caught failure as the diary and the user's messages tell it: the failure's kind
// (its class name, without namespaces) and its message.
//
//   try { ... } catch (...) {
//     if (nucleo::falha_de_parada(std::current_exception())) throw;   // cancellation, exit
//     diario("MODULO", "deu erro: " + nucleo::tipo_e_texto_atual(), true);   // "runtime_error: ..."
//   }
#pragma once
#include <exception>
#include <string>

namespace nucleo {

// "runtime_error", "ErroJson": the class name of the failure without its namespaces.
std::string nome_do_tipo(const std::exception& e);

// Inside a catch handler: "Tipo: texto" of the failure being handled ("erro: ..." for a failure
// that is not a std::exception).
std::string tipo_e_texto_atual();

// True for the failures that no "catch every ordinary failure" handler may keep: a task's
// cancellation and a request to end the program.
bool falha_de_parada(const std::exception_ptr& e);

}  // namespace nucleo
