// The closing lines of the normal run: registered by the start-up, written when the process ends.
#pragma once
#include <string>

namespace principal {

// Registers the diary's closing lines as an exit-time writer, and the console-close events (the
// window closed, logoff, shutdown), which write them and end the process at once.
void registrar_fim();

// The end's reason the closing lines give for an event of plataforma/sinais.hpp.
std::string motivo_do_evento(int evento);

}  // namespace principal
