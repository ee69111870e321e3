#include "principal/comum/tipo_excecao.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "nucleo/threads.hpp"

namespace principal {

std::string nome_do_tipo(const std::exception& e) {
  std::string tipo = typeid(e).name();
  int st = 0;
  char* nome = abi::__cxa_demangle(tipo.c_str(), nullptr, nullptr, &st);
  if (st == 0 && nome) tipo = nome;
  std::free(nome);
  // Without its namespaces.
  auto p = tipo.rfind("::");
  if (p != std::string::npos) tipo = tipo.substr(p + 2);
  return tipo;
}

std::string tipo_e_texto_atual() {
  try {
    throw;
  } catch (const std::exception& e) {
    return nome_do_tipo(e) + ": " + e.what();
  } catch (...) {
    return "erro: " + nucleo::descrever_excecao_atual();
  }
}

}  // namespace principal
