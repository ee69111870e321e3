// The Java processes of this computer as the game helpers see them: listing them with their
// argument lists, asking one's main window to close, and starting a program detached from ours.
//
// The argument lists may hold the player's access token: nothing here writes them anywhere.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

struct ProcessoJava {
  long pid = 0;
  std::vector<std::string> args;  // as the process was started; element 0 is the program
};

// Every running process of a Java runtime ("java", "javaw", with or without ".exe"), in process
// id order; none when the process list cannot be read at all. A process that ends while it is
// read is left out.
std::optional<std::vector<ProcessoJava>> processos_java();

// The Java processes of a folder laid out as Linux's /proc (plataforma/processos_em_pasta.hpp):
// Linux's own list, or a test's machine on either system; none when the folder cannot be read.
std::optional<std::vector<ProcessoJava>> processos_java_da_pasta(const std::filesystem::path& pasta);

// Asks the main window of the process to close, as its close button does (the game saves and
// exits by itself). False when no window of that process is found or no window system answers.
// Never ends the process.
bool pedir_fechar_janela(long pid);

// A program started by lancar_destacado.
class ProcessoLancado {
 public:
  virtual ~ProcessoLancado() = default;
  virtual long pid() const = 0;
  // The exit code once it ended (a killing signal as 128 + its number); none while it runs.
  // Never waits.
  virtual std::optional<int> codigo() = 0;
};

// Starts args[0] with the rest as its arguments (looked up in PATH when it has no folder part),
// in `pasta` when that is an existing folder (else in our own current folder), in a session of its
// own, with the null device as standard input, output and error and none of our other files open.
// It goes on running after we exit. With `ambiente`, that is its whole environment; without, ours.
// Throws std::system_error with the system's description (never the arguments) when the program
// cannot be started.
std::shared_ptr<ProcessoLancado> lancar_destacado(const std::vector<std::string>& args,
                                                  const std::filesystem::path& pasta,
                                                  const std::map<std::string, std::string>* ambiente = nullptr);

}  // namespace plataforma
