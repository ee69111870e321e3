// The update swapper: started by the main program with the path of servico.json, it finishes an
// update (or its undo) and ends with the code of the run.
#include <exception>
#include <string>
#include <vector>

#include "trocador/troca.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "plataforma/windows/texto_largo.hpp"
#endif

namespace trocador {
// The system the run is made on: the real one (the test build's own, tests/trocador/rapido).
Sistema& sistema_da_execucao();
}  // namespace trocador

#ifndef TROCADOR_TEMPOS_DE_TESTE
const trocador::Tempos trocador::TEMPOS{};
trocador::Sistema& trocador::sistema_da_execucao() { return sistema_real(); }
#endif

namespace {

int rodar(const std::vector<std::string>& argumentos) {
  try {
    return trocador::principal(trocador::sistema_da_execucao(), trocador::TEMPOS, argumentos);
  } catch (...) {
    return 1;
  }
}

}  // namespace

#ifdef _WIN32
// A window-less program: no console flashes up while the streamer waits for the new version.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ::SetCurrentProcessExplicitAppUserModelID(L"Tervolin.Vantiro");
  int n = 0;
  wchar_t** lista = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> argumentos;
  for (int i = 1; lista && i < n; ++i) {
    argumentos.push_back(plataforma::win::estreito(lista[i]));
  }
  if (lista) ::LocalFree(lista);
  return rodar(argumentos);
}
#else
int main(int argc, char** argv) {
  return rodar(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}
#endif
