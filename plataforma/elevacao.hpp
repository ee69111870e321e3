// Administrator rights of this process and the system's request to start a program with them
// (on Windows the consent prompt). Away from Windows nothing here ever elevates.
//
//   plataforma::Elevacao& e = plataforma::elevacao_do_sistema();
//   if (!e.eh_administrador() && e.tipo_de_elevacao().value_or(3) != 1)
//     e.abrir_como_administrador(exe, "--com-janela", pasta);
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plataforma {

class Elevacao {
 public:
  virtual ~Elevacao() = default;
  // The process runs with administrator rights. Throws when the system cannot be asked.
  virtual bool eh_administrador() = 0;
  // The elevation type of the process's token (1 default, 2 full, 3 limited); nothing when the
  // token cannot be opened or read.
  virtual std::optional<int> tipo_de_elevacao() = 0;
  // Asks the system to start `programa` as administrator with `parametros` (one command-line
  // text) in `pasta` (empty: the current folder), its window minimised without taking the focus.
  // Answers the shell's result as a whole number: above 32 the new copy is starting; 32 or less
  // the person said no or it failed.
  virtual std::intptr_t abrir_como_administrador(const std::filesystem::path& programa,
                                                 const std::string& parametros,
                                                 const std::filesystem::path& pasta) = 0;
};

// This computer's, one for the whole process.
Elevacao& elevacao_do_sistema();

}  // namespace plataforma
