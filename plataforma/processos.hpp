// Processes of this computer, as far as the program's start-up needs them.
#pragma once
#include <string>
#include <string_view>

namespace plataforma {

// Waits until the process whose decimal id is `pid` has ended, looking every half second, for
// `limite` seconds at most. Returns at once when the text is not a number or the process cannot
// be opened (it no longer exists); never fails.
void esperar_processo(std::string_view pid, double limite = 30.0);

// The standard input is a terminal or a pipe (a console the program can be talked to through).
bool entrada_interativa();

}  // namespace plataforma

namespace plataforma {

// A process started without standard output or error gets the null device in their place, so
// that every later write succeeds and is discarded.
void garantir_saidas_padrao();

}  // namespace plataforma
