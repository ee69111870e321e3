// The process's environment variables.
#pragma once
#include <string>

namespace plataforma {

void definir_variavel(const std::string& nome, const std::string& valor);
void remover_variavel(const std::string& nome);

}  // namespace plataforma
