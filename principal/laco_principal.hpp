// The normal run on the event loop: the least the start-up needs of it until the main loop of
// the program (single instance, modules, panel, tasks) takes its place.
#pragma once
#include <boost/asio/awaitable.hpp>

namespace principal {

// The whole normal run: closing lines registered for exit, settings loaded, the nick decided;
// then it waits until the process is ended elsewhere (or cancelled by Ctrl+C).
boost::asio::awaitable<void> main_programa();

// Runs main_programa on a new loop on this thread; Ctrl+C cancels it and ends in Interrompido.
int rodar_main_no_laco();

// Whether the closing lines are registered to run at exit.
bool fim_registrado();

// Registers the closing lines at exit and the console-close events.
void registrar_fim();

}  // namespace principal
