// What the code under test prints to the standard output or error, caught in a file of the run's
// temporary folder (TMPDIR). GoogleTest's own capture on Linux always writes below /tmp, so a full
// or unwritable /tmp on the machine would silently hand the test an empty text.
//
//   apoio::capturar_saida();
//   log("oi");
//   std::string s = apoio::saida_capturada();
#pragma once
#include <string>

namespace apoio {

void capturar_saida();
std::string saida_capturada();
void capturar_erros();
std::string erros_capturados();

}  // namespace apoio
