// The class name of a failure, as the user-facing messages show it ("runtime_error").
#pragma once
#include <exception>
#include <string>

namespace principal {

std::string nome_do_tipo(const std::exception& e);
// "Tipo: texto" for the failure being handled (inside a catch handler).
std::string tipo_e_texto_atual();

}  // namespace principal
