// A small Windows program the tests start as another process, to see what the platform layer
// does in a process of its own (a fresh loader, a token the test chose):
//   sonda compositor          binds the compositor's library as the own windows do; says
//                             "compositor 1" when its function was found (0 when not)
//   sonda carregar <dll>      loads the library by name as a careless program would (the tests'
//                             proof that a copy beside the program would be taken)
//   sonda conta <arquivo>     writes "admin=<0|1> elevar=<0|1>": whether this process has
//                             administrator rights and whether its account gets them by a yes/no prompt
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "plataforma/administrador.hpp"
#include "plataforma/janela_nativa.hpp"

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "compositor") {
    const bool achou = plataforma::janelas_nativas()->carregar_compositor();
    std::printf("compositor %d\n", achou ? 1 : 0);
    return 0;
  }
  if (modo == "carregar" && argc > 2) {
    const std::wstring nome(argv[2], argv[2] + std::char_traits<char>::length(argv[2]));
    std::printf("carregada %d\n", ::LoadLibraryW(nome.c_str()) ? 1 : 0);
    return 0;
  }
  if (modo == "conta" && argc > 2) {
    std::ofstream(argv[2]) << "admin=" << (plataforma::eh_administrador() ? 1 : 0)
                           << " elevar=" << (plataforma::pode_virar_admin_sem_senha() ? 1 : 0);
    return 0;
  }
  std::fprintf(stderr, "uso: sonda compositor | carregar <dll> | conta <arquivo>\n");
  return 2;
}
