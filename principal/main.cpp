// Entry of the main program: the start-up, then the road the command line asks for.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "principal/compartilhado.hpp"
#include "principal/despacho.hpp"
#include "principal/diario_resumo.hpp"
#include "principal/laco_principal.hpp"
#include "principal/partida.hpp"
#include "principal/partida_programa.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int status = 1;
  try {
    principal::partida(args);
    principal::ESTRADAS().rodar_main = principal::rodar_partida_no_laco;
    principal::ESTRADAS().autoteste = principal::autoteste_do_programa;
    status = principal::despachar(args);
  } catch (const std::exception& e) {
    principal::_FIM.definir("ERRO FATAL DO PROGRAMA (ele parou sozinho)");
    std::cerr << "erro fatal: " << e.what() << std::endl;
    status = 1;
  } catch (...) {
    principal::_FIM.definir("ERRO FATAL DO PROGRAMA (ele parou sozinho)");
    std::cerr << "erro fatal" << std::endl;
    status = 1;
  }
  if (principal::fim_registrado()) principal::diario_final();
  std::fflush(nullptr);
  return status;
}
