// Administrator rights on Windows: whether this process has them, whether the account can get
// them with a yes/no prompt, and starting the program again with them. Linux has no such prompt:
// its answers are "no rights, cannot ask, not started".
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace plataforma {

// The system has the elevation prompt (Windows).
bool elevacao_disponivel();

// This process runs with administrator rights; any failure answers false.
bool eh_administrador();

// The account is an administrator account (elevated or not), which Windows raises with a yes/no
// prompt alone; a standard account would be asked for another person's password. When the
// account's kind cannot be read: true.
bool pode_virar_admin_sem_senha();

// Asks Windows to start `exe` with administrator rights, with `argumentos` and `pasta` as its
// working folder (the current one when empty), minimised and without taking the focus. True when
// the person said yes and the new copy is starting; false on a refusal or any failure.
bool reabrir_como_administrador(const std::filesystem::path& exe, const std::vector<std::string>& argumentos,
                                const std::filesystem::path& pasta);

}  // namespace plataforma
