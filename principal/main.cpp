// Entry of the main program.
#include <cstdio>
#include <cstring>

#include "nucleo/versao.hpp"

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--autoteste") == 0) {
      std::printf("AUTOTESTE-FALHOU: o autoteste ainda não está disponível nesta versão\n");
      return 1;
    }
  }
  std::printf("Vantiro %.*s\n", static_cast<int>(nucleo::VERSAO_PROGRAMA.size()),
              nucleo::VERSAO_PROGRAMA.data());
  return 0;
}
