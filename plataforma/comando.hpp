// Runs a command-line tool of the system to its end and hands back what it wrote (the process list,
// the firewall's rules...). The argument list goes to the program as given, one argument each,
// never through a shell; what it writes is kept up to a bound; past its time limit the program and
// everything it started are ended.
//
//   plataforma::PedidoComando p{{"tasklist", "/FO", "CSV", "/NH"}};
//   p.limite_s = 8.0;
//   plataforma::SaidaComando s = plataforma::rodar_comando(p);   // ErroComando when it fails
#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plataforma {

struct PedidoComando {
  // args[0] is the program: a bare name is looked up in the system's folders and PATH (on Windows
  // never in the current folder), a path is taken as it is.
  std::vector<std::string> args;
  // Seconds the program may run; then it is ended together with what it started.
  double limite_s = 30.0;
  // Most bytes kept of each of the two streams; the rest is still read (so the program never
  // blocks on a full pipe) and dropped.
  std::size_t limite_bytes = std::size_t{8} << 20;
  // Windows: no console window for the program.
  bool sem_janela = true;
  // The folder it runs in; empty: ours.
  std::filesystem::path pasta;
  // The program's whole environment, by name; none: a copy of ours.
  std::optional<std::map<std::string, std::string>> ambiente;
};

struct SaidaComando {
  int codigo = 0;        // exit code (ended by a signal: 128 + its number)
  std::string saida;     // standard output, the bytes as written
  std::string erros;     // standard error
  bool cortada = false;  // a stream passed limite_bytes and was cut there
};

// The program could not be started (its text is the system's reason), or running it failed.
struct ErroComando : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The program could not be started at all; `nome` is the system's short name of the cause
// ("ENOENT", "EACCES" on Linux; "ERROR_FILE_NOT_FOUND" on Windows).
struct ErroInicioComando : ErroComando {
  ErroInicioComando(const std::string& texto, std::string nome_) : ErroComando(texto), nome(std::move(nome_)) {}
  std::string nome;
};
// It did not end within its time limit; it was ended and what it wrote is dropped.
struct ErroTempoComando : ErroComando {
  using ErroComando::ErroComando;
};

// Runs the program with the null device as its standard input and waits for it (and for its
// streams to close) within the time limit. Throws ErroComando or ErroTempoComando.
SaidaComando rodar_comando(const PedidoComando& pedido);

// The one command-line text that the Microsoft C runtime splits back into `args`: one blank between
// arguments; an empty argument or one holding a blank or a tab goes in double quotes; a quote
// inside is written \" with the backslashes right before it doubled, and so are backslashes right
// before a closing quote; every other backslash stays as it is. Windows programs take their
// arguments as this one text; the Linux runner hands argv over as it is and never joins it.
std::string linha_de_comando_windows(const std::vector<std::string>& args);

namespace comando_interno {
// What both systems' runners do with bytes read: kept up to `limite`, the rest dropped and marked.
inline void guardar_lido(std::string& destino, const char* bytes, std::size_t n, std::size_t limite, bool& cortada) {
  if (destino.size() < limite) {
    const std::size_t cabe = n < limite - destino.size() ? n : limite - destino.size();
    destino.append(bytes, cabe);
    if (cabe < n) cortada = true;
  } else if (n > 0) {
    cortada = true;
  }
}
}  // namespace comando_interno

}  // namespace plataforma
