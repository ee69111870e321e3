#include "plataforma/ambiente.hpp"

#include <cstdlib>

namespace plataforma {

void definir_variavel(const std::string& nome, const std::string& valor) {
  ::setenv(nome.c_str(), valor.c_str(), 1);
}

void remover_variavel(const std::string& nome) { ::unsetenv(nome.c_str()); }

}  // namespace plataforma
