// Console events: the console window closed (SIGHUP) and the system shutting down (SIGTERM).
#pragma once
#include <functional>

namespace plataforma {

// Console event codes, as the handler receives them.
inline constexpr int EVENTO_JANELA_FECHADA = 2;
inline constexpr int EVENTO_LOGOFF = 5;
inline constexpr int EVENTO_DESLIGAMENTO = 6;

// From now on SIGHUP and SIGTERM are handed from the signal handler to a normal thread
// ("console-eventos"), which calls `ao_evento` with the event code. Installed once per process.
void ao_evento_de_console(std::function<void(int evento)> ao_evento);

}  // namespace plataforma
