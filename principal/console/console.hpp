// The console reader: a thread that reads the lines typed in the program's console and hands each
// one to the dispatcher on the loop; it never touches the run state itself.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace principal {

struct SaidasConsole {
  // Hands a line to the loop; a failure (the loop is gone or not recorded) ends the reader quietly.
  std::function<void(std::string linha)> postar;
  // One diary line (safe from any thread).
  std::function<void(std::string_view tag, std::string_view texto)> diario;
};

// Reads `entrada` line by line until it ends: a line that is not blank gets the diary line
// "digitado no console: " (first 200 characters of the trimmed line); every line, blank ones too,
// is posted as read (without its line terminator).
void console_thread(std::istream& entrada, const SaidasConsole& saidas);

// Starts the reader on the standard input, posting each line to the recorded loop's dispatcher
// table (`executar_linha`). The thread is detached: it never keeps the process alive.
void iniciar_console();

}  // namespace principal
