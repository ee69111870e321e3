#include "plataforma/ambiente.hpp"

#include <cstdlib>

namespace plataforma {

void definir_variavel(const std::string& nome, const std::string& valor) {
  ::setenv(nome.c_str(), valor.c_str(), 1);
}

void remover_variavel(const std::string& nome) { ::unsetenv(nome.c_str()); }

std::optional<std::string> ler_variavel(const std::string& nome) {
  const char* v = std::getenv(nome.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace plataforma
