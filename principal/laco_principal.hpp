// The closing lines of the normal run: registered by the start-up, written when the process ends.
#pragma once

namespace principal {

// Whether the closing lines are registered to run at exit.
bool fim_registrado();

// Registers the closing lines at exit and the console-close events.
void registrar_fim();

}  // namespace principal
