#include "nucleo/falha.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "nucleo/saida.hpp"
#include "nucleo/tarefas.hpp"
#include "nucleo/threads.hpp"

namespace nucleo {

std::string nome_do_tipo(const std::exception& e) {
  std::string tipo = typeid(e).name();
  int st = 0;
  char* nome = abi::__cxa_demangle(tipo.c_str(), nullptr, nullptr, &st);
  if (st == 0 && nome) tipo = nome;
  std::free(nome);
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
    return "erro: " + descrever_excecao_atual();
  }
}

bool falha_de_parada(const std::exception_ptr& e) { return e_cancelamento(e) || e_pedido_saida(e); }

}  // namespace nucleo
