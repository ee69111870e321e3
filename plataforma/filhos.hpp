// Programs the program starts and lets run on their own (a browser window, one of its own window
// processes): never through a shell, detached from our standard streams, inheriting no handle, and
// never left as zombies. The handle tells, without waiting, whether the program still runs.
//
//   auto f = plataforma::iniciar_filho({{"/usr/bin/chromium", "--app=http://127.0.0.1:47233/"}});
//   if (auto c = f->codigo()) ...   // it ended with *c
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plataforma {

struct PedidoFilho {
  // args[0] is the program: a bare name is looked up in PATH, a path is taken as it is.
  std::vector<std::string> args;
  // The folder it runs in; empty: ours.
  std::filesystem::path pasta;
  // Windows: no console window for it.
  bool sem_janela = false;
};

// The program could not be started. `tipo` is a short name for the kind of failure (the system's
// error name, such as "ENOENT"), `what()` its text.
struct ErroFilho : std::runtime_error {
  ErroFilho(std::string tipo_, const std::string& texto) : std::runtime_error(texto), tipo(std::move(tipo_)) {}
  std::string tipo;
};

class Filho {
 public:
  virtual ~Filho() = default;
  // None while it runs; its exit code once it has ended (ended by a signal: 128 + its number).
  virtual std::optional<int> codigo() const = 0;
  // Ends it (on Linux with the processes of its session: a browser's helpers go with it) while
  // it runs; nothing once it has ended. Never throws.
  virtual void encerrar() = 0;
  // The system's number of the process (0 when it has none to tell).
  virtual long pid() const { return 0; }
};

// Starts the program with the null device as its standard input, output and error. Throws
// ErroFilho when it cannot be started.
std::shared_ptr<Filho> iniciar_filho(const PedidoFilho& pedido);

// A child that lives only as long as this program (a window showing one of its pages, which dies
// with it): encerrar_filhos_da_saida ends it. One that ended meanwhile is forgotten. Any thread.
void encerrar_na_saida(std::shared_ptr<Filho> filho);
// Ends every child given to encerrar_na_saida that still runs; answers how many were asked to
// end. Never throws; does not wait for them.
int encerrar_filhos_da_saida();

}  // namespace plataforma
