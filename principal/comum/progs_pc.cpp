#include "principal/comum/progs_pc.hpp"

#include <atomic>
#include <utility>

#include "nucleo/arquivos.hpp"
#include "programa/pc/programas_pc.hpp"

namespace principal {

namespace {
// Never destroyed: a search thread may still be storing its outcome while the program exits.
std::atomic<programa::programas_pc::Busca*> PROGS_PC_ATUAL{nullptr};
}  // namespace

programa::programas_pc::Busca* PROGS_PC() { return PROGS_PC_ATUAL.load(); }

void criar_progs_pc(const std::filesystem::path& memoria, programa::programas_pc::FuncaoBusca busca) {
  if (PROGS_PC_ATUAL.load()) return;
  try {
    auto* b = new programa::programas_pc::Busca(std::move(busca));
    b->definir_memoria(nucleo::texto_do_caminho(memoria));
    PROGS_PC_ATUAL.store(b);
  } catch (...) {
    // No search: the panel says "indisponivel" and the search button starts nothing.
  }
}

}  // namespace principal
