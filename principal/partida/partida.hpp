// Start-up of every process of the main program: the folders and flags fixed, the black box
// opened, before the command line is dispatched.
#pragma once
#include <string>
#include <vector>

#include "principal/comum/pastas.hpp"

namespace programa {
class CaixaPreta;
}

namespace principal {

// The vault's notice: a problem entry under "LIVEPIX" (the vault that cannot be opened).
void aviso_do_cofre(const std::string& msg);

// The black box the start-up opened (nullptr before).
programa::CaixaPreta* caixa_preta_da_partida();

// The whole start-up of the process: runs once, on the main thread, before the dispatch.
// Threads this program starts give their names to the system from now on.
void nomear_threads_no_sistema();
void partida(const std::vector<std::string>& args);

// (Re)opens the black box in the data folder now in use (the self-test moves to a folder of its own).
void criar_caixa_preta();

}  // namespace principal
