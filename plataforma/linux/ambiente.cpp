#include "plataforma/ambiente.hpp"

#include <cstdlib>
#include <cstring>

extern char** environ;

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

std::map<std::string, std::string> ambiente_do_processo() {
  std::map<std::string, std::string> r;
  for (char** e = environ; e && *e; ++e) {
    const char* igual = std::strchr(*e, '=');
    if (!igual || igual == *e) continue;
    r.emplace(std::string(*e, static_cast<std::size_t>(igual - *e)), std::string(igual + 1));
  }
  return r;
}

}  // namespace plataforma
