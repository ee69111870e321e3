// A small program the tests start as another process, the same on Linux and Windows:
//   filho sair <n>              ends at once with exit status n
//   filho dormir <segundos>     waits, then ends with 0
//   filho onde <arquivo>        writes its working folder and how its standard streams came
//   filho travar <porta> <nome> takes the single-instance port and named lock, says "1" (or "0"),
//                               waits for a line, starts "filho dormir 4" detached, says its
//                               process id and ends
// With anything else it waits 30 s: a stand-in for the game under the name "java".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "plataforma/instancia_unica.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos_java.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// "nulo" when the three standard streams are the null device, else what they are.
std::string padroes() {
#ifdef _WIN32
  std::string r;
  for (DWORD qual : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = ::GetStdHandle(qual);
    DWORD modo = 0;
    const bool nulo = h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR && !::GetConsoleMode(h, &modo);
    r += nulo ? "n" : "x";
  }
  return r == "nnn" ? "nulo" : r;
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int fd = 0; fd < 3; ++fd)
    if (fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) != "/dev/null") return "outro";
  return "nulo";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "sair" && argc > 2) return std::stoi(argv[2]);
  if (cmd == "dormir" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[2])));
    return 0;
  }
  if (cmd == "onde" && argc > 2) {
    std::ofstream f(std::filesystem::path(argv[2]), std::ios::binary);
    f << nucleo::texto_do_caminho(std::filesystem::current_path()) << "\n" << padroes() << "\n";
    return f ? 0 : 1;
  }
  if (cmd == "travar" && argc > 3) {
    const auto porta = static_cast<unsigned short>(std::stoi(argv[2]));
    const bool ok = !plataforma::prender_porta(porta) &&
                    plataforma::trava_por_nome(true, plataforma::arquivo_trava_nome(argv[3]));
    std::cout << (ok ? "1" : "0") << std::endl;
    std::string linha;
    std::getline(std::cin, linha);
    auto neto = plataforma::lancar_destacado(
        {nucleo::texto_do_caminho(plataforma::executavel_atual()), "dormir", "4"}, {});
    std::cout << "neto " << neto->pid() << std::endl;
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}
