#include "principal/console/console.hpp"

#include <iostream>
#include <stdexcept>
#include <thread>

#include "nucleo/laco.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "principal/console/comandos.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

void console_thread(std::istream& entrada, const SaidasConsole& saidas) {
  std::string linha;
  while (std::getline(entrada, linha)) {
    // A console on another system may end its lines with "\r\n".
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    try {
      std::string limpa = nucleo::strip(linha);
      if (!limpa.empty() && saidas.diario)
        saidas.diario("COMANDO", "digitado no console: " + nucleo::cortar(limpa, 200));
      saidas.postar(linha);
    } catch (const std::runtime_error&) {
      // The loop is gone (the program is ending): nothing more to hand over.
      return;
    }
  }
}

void iniciar_console() {
  SaidasConsole s;
  s.postar = [](std::string linha) {
    nucleo::postar_no_loop([linha = std::move(linha)] { executar_linha(linha, Origem::console); });
  };
  s.diario = [](std::string_view tag, std::string_view texto) { diario(tag, texto); };
  nucleo::iniciar_thread("console", [s] { console_thread(std::cin, s); }).detach();
}

}  // namespace principal

namespace principal {

}  // namespace principal
