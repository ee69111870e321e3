#include "plataforma/administrador.hpp"

namespace plataforma {

// No elevation prompt on this system: the program never asks.
bool elevacao_disponivel() { return false; }
bool eh_administrador() { return false; }
bool pode_virar_admin_sem_senha() { return false; }
bool reabrir_como_administrador(const std::filesystem::path&, const std::vector<std::string>&,
                                const std::filesystem::path&) {
  return false;
}

}  // namespace plataforma
