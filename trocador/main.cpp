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
#endif

#ifndef TROCADOR_TEMPOS_DE_TESTE
const trocador::Tempos trocador::TEMPOS{};
#endif

namespace {

int rodar(const std::vector<std::string>& argumentos) {
  try {
    return trocador::principal(trocador::sistema_real(), trocador::TEMPOS, argumentos);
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
    int tamanho = ::WideCharToMultiByte(CP_UTF8, 0, lista[i], -1, nullptr, 0, nullptr, nullptr);
    std::string a(tamanho > 0 ? static_cast<std::size_t>(tamanho - 1) : 0, '\0');
    if (tamanho > 1) ::WideCharToMultiByte(CP_UTF8, 0, lista[i], -1, a.data(), tamanho, nullptr, nullptr);
    argumentos.push_back(a);
  }
  if (lista) ::LocalFree(lista);
  return rodar(argumentos);
}
#else
int main(int argc, char** argv) {
  return rodar(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}
#endif
