// The naming of a chain's calls, the same on every system.
#pragma once

#include <string>

namespace plataforma::pilha_nomes {

// The compiler's name made readable; the name itself when it is not a mangled one.
std::string sem_mangling(const char* nome);

// "ns::f(int, char const*) const [clone .cold]" -> "ns::f": the parameter list and what follows
// it go, and blanks inside the name ("(anonymous namespace)") too, so the name is one word.
std::string nome_sem_parametros(std::string n);

}  // namespace plataforma::pilha_nomes
