// Console events: the console window closed (SIGHUP) and a request to end the program (SIGTERM).
#pragma once
#include <functional>

namespace plataforma {

// Console event codes, as the handler receives them.
inline constexpr int EVENTO_JANELA_FECHADA = 2;
inline constexpr int EVENTO_LOGOFF = 5;
inline constexpr int EVENTO_DESLIGAMENTO = 6;
// Not a console event of Windows: another program or the system asked this one to end (SIGTERM).
inline constexpr int EVENTO_PEDIDO_DE_FIM = 15;
// Windows, to the program's hidden windows: a WM_CLOSE (`taskkill` without /F, a tool closing the
// program's windows) and the Restart Manager closing the program for an installer or an update.
inline constexpr int EVENTO_JANELA_OCULTA_FECHADA = 16;
inline constexpr int EVENTO_FECHAR_PARA_ATUALIZAR = 17;

// From now on SIGHUP and SIGTERM are handed from the signal handler to a normal thread
// ("console-eventos"), which calls `ao_evento` with the event code (EVENTO_JANELA_FECHADA,
// EVENTO_PEDIDO_DE_FIM). On Windows the console's events, the session's end and a WM_CLOSE to the
// program's hidden windows (the tray icon's among them) call it, the first one only. Installed once
// per process.
void ao_evento_de_console(std::function<void(int evento)> ao_evento);

}  // namespace plataforma
