#include "plataforma/bandeja.hpp"

namespace plataforma {

// No tray facility to count on: the icon lives in memory.
std::string bandeja_indisponivel() { return {}; }

FabricaIcone fabrica_icone_sistema() {
  return [](const std::string& nome, const ImagemIcone& imagem, const std::string& dica,
            const std::vector<ItemMenu>& menu) -> std::unique_ptr<Icone> {
    return std::make_unique<IconeMemoria>(nome, imagem, dica, menu);
  };
}

}  // namespace plataforma
