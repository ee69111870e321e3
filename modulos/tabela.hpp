// The table of the modules compiled into the program: the registry reads it as its modules folder.
#pragma once
#include <vector>

#include "modulos/contrato.hpp"

namespace modulos {

const std::vector<Definicao>& tabela_modulos();

}  // namespace modulos
