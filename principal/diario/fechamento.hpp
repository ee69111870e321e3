// The closing lines of the normal run: registered by the start-up, written when the process ends.
#pragma once

namespace principal {

// Registers the diary's closing lines as an exit-time writer, and the console-close events (the
// window closed, logoff, shutdown), which write them and end the process at once.
void registrar_fim();

}  // namespace principal
