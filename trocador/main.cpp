// The update swapper: started by the main program with the path of servico.json.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: trocador <caminho de servico.json>\n");
    return 1;
  }
  (void)argv;
  std::fprintf(stderr, "trocador: a troca de versão ainda não está disponível\n");
  return 1;
}
